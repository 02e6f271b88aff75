// The picture on the screen: the frame buffer seen through the DAC, as 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows of width * 3 bytes, no gaps
};

// What the screen shows now: in mode 13h every pixel's DAC colour scaled to 8 bits; in text
// mode, black.
void capture_screen(Image& out);

// Nearest-neighbour resize, each output pixel taking the source pixel that covers its centre.
[[nodiscard]] Image resize(const Image& source, int width, int height);

// Writes an 8-bit RGB PNG; false (errno set where the system said why) when it could not.
bool write_png(const std::string& path, const Image& image);

}  // namespace render
