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
// Empties the keyboard buffer, so that no key is left for the command line. Standard input can
// hold more than the buffer ever could (a pipe, /dev/zero): what lies beyond is not read.
void drain_keys();
