#include "driver/driver.h"

#include <cstdio>

#include "driver/base/console.h"
#include "driver/base/state.h"
#include "pads/pads.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "picture/screen.h"

namespace {

// Empties the keyboard buffer, so that no key is left for the command line. Standard input can
// hold more than the buffer ever could (a pipe, /dev/zero): what lies beyond is not read.
void drain_keys() {
    for (int read = 0; read < 2 * pc::kKeyBufferKeys && pc::dos_key_waiting(); ++read)
        pc::dos_read_key();
}

}  // namespace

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

void program_start() {
    program_reset();
    pc::dos_set_break_handler(on_break);
    pc::dos_set_break_checking(true);
}

void program_end(MidiLib** song) {
    free_tracks(*song);
    midilib_free(song);
    drain_keys();
    pads_free_all();
    if (graphics_on != 0) set_video_mode(pc::kModeText80x25);
}
