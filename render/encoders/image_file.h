// Pictures as PNG or JPEG files, encoded by the FFmpeg libraries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/run/frame.h"

namespace render {

// The bytes of the picture as a PNG file, or a JPEG file when the name ends in .jpg or .jpeg;
// empty with `error` set when it could not be encoded.
[[nodiscard]] std::vector<std::uint8_t> encode_image(const Image& image, const std::string& name,
                                                     std::string& error);

// Writes the bytes to a new file; on failure removes what was written and sets `error` to the
// system's reason.
bool write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                      std::string& error);

// Both steps; the message names the file.
bool write_image(const std::string& path, const Image& image, std::string& error);

}  // namespace render
