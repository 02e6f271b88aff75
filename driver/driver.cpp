#include "driver/driver.h"

#include <cstdio>

#include "driver/console.h"

std::FILE* song_file = nullptr;
std::int16_t song_division = 0;
std::uint16_t graphics_on = 0;
std::uint16_t break_requested = 0;
std::uint16_t stop_requested = 0;

int song_getc() {
    return getc_unlocked(song_file);
}

void show_error(const char* message) {
    say("Error: %s\n", message);
}

void store_header(std::uint16_t /*format*/, std::uint16_t /*track_count*/, std::int16_t division) {
    song_division = division;
}

// A break ends the program as a key press does: the pass stops at its next wait, the play loop
// sees the request, and the tear-down runs as usual.
int on_break() {
    break_requested = 1;
    stop_requested = 1;
    return 1;
}
