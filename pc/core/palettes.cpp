// Mode 13h: 16 EGA colours, 16 greys, then nine rings of 24 hues (three intensities times three
// saturations), then eight blacks. Text mode: the 16 EGA colours, the rest black.
#include "pc/core/palettes.h"

#include "pc/video.h"

namespace pc::core {
namespace {

// One row of the table a line.
// clang-format off
constexpr std::array<DacColor, 16> kEga = {{{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}}};
// clang-format on
constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                 28, 32, 36, 40, 45, 50, 56, 63};

// One ring: five levels from "low" to "high"; the hue walks blue, magenta, red, yellow, green,
// cyan and back, one channel moving at a time.
void add_ring(std::array<DacColor, 256>& pal, std::size_t& next,
              const std::array<std::uint8_t, 5>& level) {
    const std::uint8_t lo = level[0], hi = level[4];
    for (int step = 0; step < 24; ++step) {
        const int phase = step / 4, k = step % 4;
        std::uint8_t r = lo, g = lo, b = lo;
        // One case a line.
        // clang-format off
        switch (phase) {
            case 0: r = level[k], b = hi; break;      // blue -> magenta
            case 1: r = hi, b = level[4 - k]; break;  // magenta -> red
            case 2: r = hi, g = level[k]; break;      // red -> yellow
            case 3: r = level[4 - k], g = hi; break;  // yellow -> green
            case 4: g = hi, b = level[k]; break;      // green -> cyan
            default: g = level[4 - k], b = hi; break; // cyan -> blue
        }
        // clang-format on
        pal[next++] = DacColor{r, g, b};
    }
}

}  // namespace

std::array<DacColor, 256> default_palette(std::uint8_t mode) {
    std::array<DacColor, 256> pal{};
    std::size_t next = 0;
    for (const DacColor& c : kEga) pal[next++] = c;
    if (mode != kMode320x200x256) return pal;
    for (std::uint8_t g : kGreys) pal[next++] = DacColor{g, g, g};
    constexpr std::array<std::array<std::uint8_t, 5>, 9> kRings = {{{0, 16, 31, 47, 63},
                                                                    {31, 39, 47, 55, 63},
                                                                    {45, 49, 54, 58, 63},
                                                                    {0, 7, 14, 21, 28},
                                                                    {14, 17, 21, 24, 28},
                                                                    {20, 22, 24, 26, 28},
                                                                    {0, 4, 8, 12, 16},
                                                                    {8, 10, 12, 14, 16},
                                                                    {11, 12, 13, 15, 16}}};
    for (const auto& ring : kRings) add_ring(pal, next, ring);
    return pal;
}

}  // namespace pc::core
