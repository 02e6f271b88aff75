// The program driver: entry point, global settings and the callback-table filling.
#pragma once

#include <cstdint>
#include <cstdio>

#include "midi/midilib.h"

// The usage message, also shown by the front ends' help.
inline constexpr char USAGE_TEXT[] = "usage: padstage filename.mid [filename.stg] \n";

int program_main(int argc, char** argv);

int song_getc();
void show_error(const char* message);
void store_header(std::uint16_t format, std::uint16_t track_count, std::int16_t division);
void fill_callbacks(MidiLib* song);
int on_break();

// The program's start-up and tear-down, for padstage and for the kit's live session.
// Start-up, before anything is read: every global as at program start, and Ctrl-Break taken as
// a request to stop.
void program_start();
// Tear-down: the song released (and `*song` null), the keys that ended the run drained, the
// pads' pictures released and, when the stage was shown, text mode back.
void program_end(MidiLib** song);
