/*
 * Builds small RIX3 and PBM files in memory from a predictable pixel pattern. Both builders start
 * from pixels() and a grey palette; the PBM path also pads its rows and may pack them. Packing
 * uses literal runs only, so packed data comes out slightly larger than plain.
 */
#include "fuzz/support/picture_files.h"

#include <algorithm>

#include "tests/support/bytes.h"

namespace fuzz {
namespace {

using namespace test_support;

constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kLiteralMax = 128;

// The 256 RGB entries repeat a 64-step ramp. Entry 70 has level 6: shift 0 stores 6, shift 2
// stores 24.
FileBytes grey_palette(int shift) {
    FileBytes palette(kPaletteBytes);
    for (std::size_t i = 0; i < kPaletteBytes; ++i)
        palette[i] = static_cast<std::uint8_t>(((i / 3) & 63) << shift);
    return palette;
}

// Stored rows: odd widths carry one pad byte after each row.
FileBytes stored_rows(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
    const std::vector<std::uint8_t> image = pixels(width, height, seed);
    FileBytes rows;
    for (std::size_t y = 0; y < height; ++y) {
        rows.insert(rows.end(), image.begin() + y * width, image.begin() + (y + 1) * width);
        // A 7-pixel row thus takes 8 bytes.
        if (width % 2 != 0) rows.push_back(0);
    }
    return rows;
}

FileBytes pack_literals(const FileBytes& plain) {
    FileBytes packed;
    for (std::size_t at = 0; at < plain.size(); at += kLiteralMax) {
        const std::size_t n = std::min(kLiteralMax, plain.size() - at);
        // A literal run's control byte is its length less one: 300 bytes become runs of 128, 128
        // and 44, headed 127, 127 and 43.
        packed.push_back(static_cast<std::uint8_t>(n - 1));
        packed.insert(packed.end(), plain.begin() + at, plain.begin() + at + n);
    }
    return packed;
}

}  // namespace

// A zero width gives an empty image, so the loop never divides by it. Sums wrap at 256.
std::vector<std::uint8_t> pixels(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
    std::vector<std::uint8_t> image(std::size_t{width} * height);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i % width + i / width * width + seed);
    return image;
}

FileBytes rix3(std::uint16_t width, std::uint16_t height, std::uint8_t seed, std::size_t stored) {
    std::vector<std::uint8_t> image = pixels(width, height, seed);
    // The min keeps the default SIZE_MAX from growing the image; 0 leaves a header and palette
    // without pixels.
    image.resize(std::min(stored, image.size()));
    return test_support::rix3(width, height, grey_palette(0), image);
}

FileBytes pbm(std::uint16_t width, std::uint16_t height, std::uint8_t seed, Body body) {
    const FileBytes rows = stored_rows(width, height, seed);
    return iff::form("PBM ",
                     iff::bmhd(width, height, body == Body::Packed ? 1 : 0) +
                         iff::chunk("CMAP", grey_palette(2)) +
                         iff::chunk("BODY", body == Body::Packed ? pack_literals(rows) : rows));
}

}  // namespace fuzz
