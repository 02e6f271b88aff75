/*
 * Works out the frame and the picture's place in it: raw overrides everything, and an explicit
 * size overrides the scale.
 */
#include "render/run/options.h"

#include <algorithm>

namespace render {

FrameSize output_size(const Options& options) {
    if (options.raw) return {pc::kScreenWidth, pc::kScreenHeight};
    const int rows = options.aspect == Aspect::kVga ? pc::kScreenWidth * 3 / 4 : pc::kScreenHeight;
    if (!options.size) return {pc::kScreenWidth * options.scale, rows * options.scale};
    // The largest picture of the chosen shape that fits, centred.
    FrameSize s = *options.size;
    // With 320 columns and 240 rows, 1920x1080 gives a 1440x1080 picture at x 240, y 0.
    s.picture_width = std::min(s.width, s.height * pc::kScreenWidth / rows);
    s.picture_height = std::min(s.height, s.width * rows / pc::kScreenWidth);
    s.x = (s.width - s.picture_width) / 2;
    s.y = (s.height - s.picture_height) / 2;
    return s;
}

}  // namespace render
