#include "render/timing/frame_times.h"

#include <numeric>

namespace render {

using pc::sim::kUnitsPerSecond;

std::uint64_t instants_before(pc::sim::Time t, FrameRate rate) {
    // n / rate < t / units  <=>  n < t * num / (units * den), worked out in parts so that
    // hours of time cannot overflow: whole seconds first, then what is left of them.
    const std::uint64_t common = std::gcd(rate.num, rate.den);
    const std::uint64_t num = rate.num / common, den = rate.den / common;
    const std::uint64_t whole = t / kUnitsPerSecond * num;
    const std::uint64_t rest = (whole % den) * kUnitsPerSecond + t % kUnitsPerSecond * num;
    const std::uint64_t unit = kUnitsPerSecond * den;
    return whole / den + (rest + unit - 1) / unit;
}

}  // namespace render
