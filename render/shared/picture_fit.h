// Pictures as 8-bit RGB, and the screen fitted into a frame of another size with sharp pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;    // rows of width * 3 bytes, no gaps
    std::vector<std::uint8_t> alpha;  // with transparency: 255 over a pad, else 0; or empty
};

// The size of each picture written, and where the screen's 320 x 200 pixels are drawn in it.
struct FrameSize {
    int width, height;
    int x = 0, y = 0, picture_width = width, picture_height = height;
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
