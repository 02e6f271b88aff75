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
// mode, black. The picture is made again only when video memory, the DAC or the mode changed.
class ScreenCapture {
  public:
    const Image& capture();

  private:
    Image image_;
    std::vector<std::uint8_t> seen_;  // the mode, the DAC and the screen's bytes last converted
};

// Nearest-neighbour resize, each output pixel taking the source pixel that covers its centre.
[[nodiscard]] Image resize(const Image& source, int width, int height);

// Writes an 8-bit RGB PNG; false (errno set where the system said why) when it could not.
bool write_png(const std::string& path, const Image& image);

}  // namespace render
