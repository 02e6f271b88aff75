// What a VGA monitor shows for the DAC's 6-bit colour values, worked out independently of the
// machine: the nearest of 256 levels to the value's share of 63.
#pragma once

#include <cmath>
#include <cstdint>

namespace test_support {

[[nodiscard]] inline std::uint8_t dac_level(int value6) {
    return static_cast<std::uint8_t>(std::lround(value6 * 255.0 / 63.0));
}

}  // namespace test_support
