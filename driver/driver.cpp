#include "driver/driver.h"

#include <cstdio>

#include "driver/console.h"
#include "driver/state.h"
#include "pads/pads.h"

void program_reset() {
    if (song_file != nullptr) std::fclose(song_file);
    song_file = nullptr;
    song_division = 0;
    graphics_on = 0;
    break_requested = 0;
    stop_requested = 0;
    tracks_active = 1;
    saved_timer_vector = {};
    pending_us.store(0);
    elapsed_ticks.store(0);
    tick_us.store(START_TICK_US);
    um_entry = {};
    background_name[0] = '\0';
    pads_free_all();
}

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
