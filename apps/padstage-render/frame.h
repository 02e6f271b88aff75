// The picture on the screen: the frame buffer seen through the DAC, as 8-bit RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "apps/padstage-render/options.h"

namespace render {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;    // rows of width * 3 bytes, no gaps
    std::vector<std::uint8_t> alpha;  // with transparency: 255 over a pad, else 0; or empty
};

// What the screen shows now: in mode 13h every pixel's DAC colour scaled to 8 bits; in text
// mode, black. A new picture is made only when video memory, the DAC or the mode changed, so
// that the same pointer comes back for as long as the screen stands still.
class ScreenCapture {
  public:
    // With `alpha` every picture says which of its pixels a pad covers.
    explicit ScreenCapture(bool alpha = false) : alpha_(alpha) {}

    std::shared_ptr<const Image> capture();
    // The last picture captured in mode 13h, or the screen as it is now when there was none.
    std::shared_ptr<const Image> last_graphics();

  private:
    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> last_graphics_;
    std::vector<std::uint8_t> seen_;  // the mode, the DAC and the screen's bytes last converted
    bool alpha_;
    std::vector<std::uint8_t> covered_;  // by the pads, a byte of the video window each
};

// Where `picture` output pixels in a row (or column) show `source` pixels as sharp blocks: the
// source pixel under the centre of output pixel `i`.
[[nodiscard]] constexpr int source_pixel(int i, int source, int picture) {
    return (2 * i + 1) * source / (2 * picture);
}
// The same for every output pixel of the row, in order.
[[nodiscard]] inline std::vector<int> source_pixels(int source, int picture) {
    std::vector<int> out(static_cast<std::size_t>(picture));
    for (int i = 0; i < picture; ++i)
        out[static_cast<std::size_t>(i)] = source_pixel(i, source, picture);
    return out;
}

// The picture drawn into a frame of `size`: each source pixel a sharp block (the output pixel
// takes the source pixel that covers its centre), black (and transparent) around the picture
// area.
[[nodiscard]] Image fit(const Image& source, const FrameSize& size);

}  // namespace render
