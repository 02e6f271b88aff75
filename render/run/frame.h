// The picture on the screen: the frame buffer seen through the DAC, as 8-bit RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/run/options.h"
#include "render/shared/picture_fit.h"

namespace render {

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

}  // namespace render
