// The program driver: entry point, global settings and the callback-table filling.
#pragma once

#include <cstdint>
#include <cstdio>

#include "midi/midilib.h"

// The song file, open while the song is read; song_getc reads it.
extern std::FILE* song_file;
extern std::int16_t song_division;
extern std::uint16_t graphics_on;
// Set by the Ctrl-Break handler; the clock's wait gives up while stop_requested is set.
extern std::uint16_t break_requested;
extern std::uint16_t stop_requested;

// The usage message, also shown by the front ends' help.
inline constexpr char kUsageText[] = "usage: padstage filename.mid [filename.stg] \n";

int program_main(int argc, char** argv);

int song_getc();
void show_error(const char* message);
void store_header(std::uint16_t format, std::uint16_t track_count, std::int16_t division);
void fill_callbacks(MidiLib* song);
int on_break();
