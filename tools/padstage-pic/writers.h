// The two picture formats the program reads, written from an indexed image and its palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image.h"

namespace padpic {

enum class PictureFormat { rix, pbm_packed, pbm_plain };

using Bytes = std::vector<std::uint8_t>;

// RIX3: header, 6-bit palette, pixels.
[[nodiscard]] Bytes encode_rix(const IndexedImage& image, const Palette& palette);
// IFF FORM of type PBM: BMHD, CMAP (8-bit values), BODY with rows padded to an even length.
[[nodiscard]] Bytes encode_pbm(const IndexedImage& image, const Palette& palette, bool packed);
[[nodiscard]] Bytes encode_picture(PictureFormat format, const IndexedImage& image,
                                   const Palette& palette);
// ByteRun1: runs of equal bytes as (257 - count, byte), the rest as (count - 1, bytes...).
[[nodiscard]] Bytes pack_byterun1(std::span<const std::uint8_t> row);

// Throws std::runtime_error naming the file when it cannot be written.
void write_file(const std::string& path, const Bytes& bytes);

}  // namespace padpic
