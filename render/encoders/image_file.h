// Pictures as PNG or JPEG files, encoded by the FFmpeg libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "render/run/frame.h"

namespace render {

// The bytes of the picture as a PNG file, or a JPEG file when the name ends in .jpg or .jpeg;
// empty with `error` set when it could not be encoded.
[[nodiscard]] std::vector<std::uint8_t> encode_image(const Image& image, const std::string& name,
                                                     std::string& error);

// Writes the bytes to a new file, beside the name and renamed over it when whole; a pipe's
// reader is waited for while `patient` says so. On failure the name keeps what it held and
// `error` is the system's reason.
bool write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                      std::string& error, const std::function<bool()>& patient);

// Both steps; the message names the file.
bool write_image(const std::string& path, const Image& image, std::string& error,
                 const std::function<bool()>& patient);

}  // namespace render
