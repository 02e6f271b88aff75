// The DAC's 6-bit colour values as 8-bit levels, as every picture the machines show uses them.
#include <gtest/gtest.h>

#include "pc/core/machine.h"
#include "tests/support/vga_colour.h"

namespace {

TEST(Dac, EverySixBitValueGivesTheNearestEightBitLevel) {
    for (int v = 0; v < 64; ++v) {
        EXPECT_EQ(pc::dac_to_8bit(static_cast<std::uint8_t>(v)), test_support::dac_level(v)) << v;
        // A register holds 6 bits: the two above them are not part of the colour.
        EXPECT_EQ(pc::dac_to_8bit(static_cast<std::uint8_t>(v | 0xC0)), test_support::dac_level(v))
            << v;
    }
    EXPECT_EQ(test_support::dac_level(0), 0);
    EXPECT_EQ(test_support::dac_level(63), 255);
}

}  // namespace
