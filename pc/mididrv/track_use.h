// Reads a track's event bytes (the body of an MTrk chunk) for the sounds it selects.
#pragma once

#include <cstdint>
#include <span>

#include "pc/mididrv/output.h"

namespace pc::mididrv {

inline constexpr int kDrumChannel = 9;
inline constexpr int kDrumBank = 128;

// Adds to `use` every preset that the track's program changes select, and the preset in force
// (bank select, or the drum bank on channel 10, and program 0) of every channel that plays a
// note before its first program change. Reading stops quietly at the first malformed event.
void note_track_use(std::span<const std::uint8_t> track, SongUse& use);

}  // namespace pc::mididrv
