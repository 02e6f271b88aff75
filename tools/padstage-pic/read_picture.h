// Reading a RIX3 or PBM picture through the program's own picture reader.
#pragma once

#include <string>

#include "image.h"

namespace padpic {

struct ReadPicture {
    IndexedImage image;
    Palette palette;
};

// Reads the picture as the program reads a background, on a simulated PC, and takes the palette
// from the DAC. Throws std::runtime_error with the reader's own complaint when it has one.
[[nodiscard]] ReadPicture read_picture(const std::string& path);

}  // namespace padpic
