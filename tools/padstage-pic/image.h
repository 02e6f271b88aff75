// Images as the converter handles them: true-colour input and palette-indexed pictures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace padpic {

// Rows from the top, four bytes (red, green, blue, alpha) a pixel, no gaps.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// A colour as the VGA's DAC holds it: 6-bit values, 0..63.
struct Rgb6 {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb6&) const = default;
};
using Palette = std::array<Rgb6, 256>;

// One palette index a pixel, rows from the top, no gaps.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Says whether an image of this size may be decoded; throws std::runtime_error when not.
using SizeCheck = std::function<void(int width, int height)>;

// Throw std::runtime_error naming the file when it cannot be read or written. The size in the
// PNG's header goes through `check` before any pixel is read.
[[nodiscard]] RgbaImage read_png(const std::string& path, const SizeCheck& check);
[[nodiscard]] std::vector<std::uint8_t> encode_png(const IndexedImage& image,
                                                   const Palette& palette);

// Puts every pixel that is not fully opaque onto what lies under it in `under` (same size).
void flatten_onto(RgbaImage& image, const RgbaImage& under);
// The size a PNG's header gives; false when the file is no PNG that can be read.
[[nodiscard]] bool read_png_size(const std::string& path, int& width, int& height);

// An image drawn with square pixels in the shape of the VGA's, whose pixels are 1.2 times as
// tall as wide: the same width, rows(height) rows, each an area-weighted mean of the rows it
// covers (colours weighted by their opacity).
[[nodiscard]] RgbaImage to_vga_rows(const RgbaImage& image);
// How many VGA rows show this many square-pixel rows (at least 1 for a positive count).
[[nodiscard]] int vga_rows(int square_rows);

// The part of `image` at column x, row y, of the given size; pixels outside it are opaque black.
[[nodiscard]] RgbaImage crop(const RgbaImage& image, int x, int y, int width, int height);

}  // namespace padpic
