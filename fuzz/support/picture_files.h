// Small picture files made in code: RIX3 and PBM (plain or ByteRun1-packed), every pixel given.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz {

using FileBytes = std::vector<std::uint8_t>;

// Pixel (x, y) of a made picture is (x + y * width + seed) modulo 256.
[[nodiscard]] std::vector<std::uint8_t> pixels(std::uint16_t width, std::uint16_t height,
                                               std::uint8_t seed);

// A RIX3 file with a palette and the pixels; a header claiming more pixels than are given may
// be made by passing `stored` below width * height.
[[nodiscard]] FileBytes rix3(std::uint16_t width, std::uint16_t height, std::uint8_t seed,
                             std::size_t stored = SIZE_MAX);

enum class Body { Plain, Packed };
[[nodiscard]] FileBytes pbm(std::uint16_t width, std::uint16_t height, std::uint8_t seed,
                            Body body);

}  // namespace fuzz
