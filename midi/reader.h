// The Standard MIDI File reader: chunk structure only; track bytes are kept verbatim.
#pragma once

#include <cstdint>

#include "midi/midilib.h"

void mfread(MidiLib* song);
int read_header(MidiLib* song);
int read_track(MidiLib* song);
int expect_chunk_id(MidiLib* song, const char* id);
int counted_getc(MidiLib* song);
std::uint16_t read_be16(MidiLib* song);
std::uint32_t read_be32(MidiLib* song);
[[noreturn]] void reader_fatal(MidiLib* song, const char* message);
