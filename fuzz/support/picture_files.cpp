#include "fuzz/support/picture_files.h"

#include <algorithm>
#include <cstring>

namespace fuzz {
namespace {

constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kLiteralMax = 128;

void put(FileBytes& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

void put_be16(FileBytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_be32(FileBytes& out, std::uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

void put_le16(FileBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_chunk(FileBytes& out, const char* id, const FileBytes& data) {
    put(out, id);
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
}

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
        if (width % 2 != 0) rows.push_back(0);
    }
    return rows;
}

FileBytes pack_literals(const FileBytes& plain) {
    FileBytes packed;
    for (std::size_t at = 0; at < plain.size(); at += kLiteralMax) {
        const std::size_t n = std::min(kLiteralMax, plain.size() - at);
        packed.push_back(static_cast<std::uint8_t>(n - 1));
        packed.insert(packed.end(), plain.begin() + at, plain.begin() + at + n);
    }
    return packed;
}

}  // namespace

std::vector<std::uint8_t> pixels(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
    std::vector<std::uint8_t> image(std::size_t{width} * height);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i % width + i / width * width + seed);
    return image;
}

FileBytes rix3(std::uint16_t width, std::uint16_t height, std::uint8_t seed, std::size_t stored) {
    FileBytes out;
    put(out, "RIX3");
    put_le16(out, width);
    put_le16(out, height);
    out.push_back(0xAF);
    out.push_back(0);
    const FileBytes palette = grey_palette(0);
    out.insert(out.end(), palette.begin(), palette.end());
    std::vector<std::uint8_t> image = pixels(width, height, seed);
    image.resize(std::min(stored, image.size()));
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

FileBytes pbm(std::uint16_t width, std::uint16_t height, std::uint8_t seed, Body body) {
    FileBytes header;
    put_be16(header, width);
    put_be16(header, height);
    put_be32(header, 0);                             // x, y
    header.push_back(8);                             // planes
    header.push_back(0);                             // masking
    header.push_back(body == Body::Packed ? 1 : 0);  // compression
    header.push_back(0);
    put_be16(header, 0);  // transparent colour
    header.push_back(1);  // aspect
    header.push_back(1);
    put_be16(header, width);  // page size
    put_be16(header, height);
    const FileBytes rows = stored_rows(width, height, seed);
    FileBytes form;
    put(form, "PBM ");
    put_chunk(form, "BMHD", header);
    put_chunk(form, "CMAP", grey_palette(2));
    put_chunk(form, "BODY", body == Body::Packed ? pack_literals(rows) : rows);
    FileBytes out;
    put(out, "FORM");
    put_be32(out, static_cast<std::uint32_t>(form.size()));
    out.insert(out.end(), form.begin(), form.end());
    return out;
}

}  // namespace fuzz
