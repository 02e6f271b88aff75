// When the frames and samples of a recorded run fall: instants at an exact rate, counted in the
// simulated PC's virtual time.
#pragma once

#include <cstdint>

#include "pc/sim/machine.h"
#include "pc/video.h"

namespace render {

// Frames (or samples) a second as an exact fraction.
struct FrameRate {
    std::uint64_t num, den;
};
inline constexpr FrameRate kVgaRefresh = {pc::kVgaDotClockHz, pc::kVgaDotsPerFrame};

// How many of the instants n / rate seconds (n = 0, 1, ...) fall before `t`.
[[nodiscard]] std::uint64_t instants_before(pc::sim::Time t, FrameRate rate);

}  // namespace render
