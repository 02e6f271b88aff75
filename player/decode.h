// Track event decoding: from the loaded track bytes to calls on the song object's slots.
#pragma once

#include <cstdint>

#include "midi/midilib.h"

extern const std::uint16_t status_data_bytes[16];

void dispatch_due(MidiLib* song, std::uint32_t song_time);
void route_message(MidiLib* song, std::uint8_t status, int first, int second);
int track_getc(MidiTrack* track);
std::uint32_t track_varlen(MidiTrack* track);
void track_advance(MidiLib* song, MidiTrack* track);
