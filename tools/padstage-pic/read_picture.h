// Reading a RIX3 or PBM picture through the program's own picture reader.
#pragma once

#include <string>

#include "image.h"

namespace padpic {

struct ReadPicture {
    IndexedImage image;
    Palette palette;
};

// Reads the picture, with its palette, through the program's own reader of backgrounds. Throws
// std::runtime_error with the reader's own reason when it gives one.
[[nodiscard]] ReadPicture read_picture(const std::string& path);

}  // namespace padpic
