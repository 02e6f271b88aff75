/*
 * Runs the program from start to end: reset, song load, layout load, then passes over the song
 * until a key or a break ends them, and the tear-down.
 */
#include <cstdio>

#include "driver/base/console.h"
#include "driver/base/state.h"
#include "driver/driver.h"
#include "midi/reader.h"
#include "pads/layout.h"
#include "pc/files.h"
#include "pc/keyboard.h"
#include "player/play.h"

namespace {

// The key is only looked for, not read, so it stays in the buffer until program_end() drains it.
bool stop_wanted() {
    return pc::dos_key_waiting() || break_requested != 0;
}

}  // namespace

int program_main(int argc, char** argv) {
    program_start();
    if (argc < 2) {
        complain("%s", USAGE_TEXT);
        return 0;
    }
    song_file = pc::dos_open(argv[1], "rb");
    if (song_file == nullptr) {
        complain("%s: %s\n", shown(argv[1]).text, pc::dos_error_text());
        return 1;
    }
    MidiLib* song = midilib_new(show_error);
    fill_callbacks(song);
    mfread(song);
    std::fclose(song_file);
    song_file = nullptr;
    read_layout(argc == 3 ? argv[2] : DEFAULT_LAYOUT);
    graphics_on = 0;
    while (!stop_wanted()) play_pass(song);
    program_end(&song);
    return 0;
}
