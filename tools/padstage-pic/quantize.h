// Quantizing several images together to one shared palette.
#pragma once

#include <vector>

#include "image.h"

namespace padpic {

struct QuantizeOptions {
    int max_colors = 256;    // 2..256
    float dithering = 1.0f;  // 0 (none) .. 1 (full)
};

struct SharedPalette {
    Palette palette;                   // unused entries are black
    std::vector<IndexedImage> images;  // in the order given
};

// One palette for all the images, each image drawn with it. Colours are chosen at the DAC's
// precision of 6 bits a channel. Transparency is ignored: flatten the images first.
// Throws std::runtime_error when the quantizer fails.
[[nodiscard]] SharedPalette quantize_together(const std::vector<const RgbaImage*>& images,
                                              const QuantizeOptions& options);

}  // namespace padpic
