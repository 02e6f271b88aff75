// The demo song's music: sections, chords, grooves and parts.
#pragma once

#include <vector>

#include "smf.h"

namespace song {

inline constexpr int kDivision = 480;  // ticks a quarter note

// The conductor track, then drums, bass, keys, strings and lead.
[[nodiscard]] std::vector<Track> arrange();

}  // namespace song
