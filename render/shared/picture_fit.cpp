/*
 * Scales a picture into a black frame by copying the nearest source pixel. fit() runs fit_plane()
 * over the colours and, where there is one, the alpha plane; both use the same mapping, so they
 * stay aligned.
 */
#include "render/shared/picture_fit.h"

#include <cstring>

namespace render {

namespace {

// Pixels of `bytes` bytes each from `source` (rows of `width` pixels) into `out`, each frame
// pixel taking the source pixel under its centre.
void fit_plane(const std::uint8_t* source, int width, int height, std::size_t bytes,
               const FrameSize& size, std::uint8_t* out) {
    const std::vector<int> columns = source_pixels(width, size.picture_width);
    for (int y = 0; y < size.picture_height; ++y) {
        // With 200 source rows shown on 400, row 3 takes (2 * 3 + 1) * 200 / 800 = 1.
        const int sy = source_pixel(y, height, size.picture_height);
        const std::uint8_t* row = source + static_cast<std::size_t>(sy) * width * bytes;
        // Nothing is clipped here: the picture area must lie wholly inside the frame.
        std::uint8_t* dst =
            out + (static_cast<std::size_t>(size.y + y) * size.width + size.x) * bytes;
        for (const int sx : columns) {
            std::memcpy(dst, row + static_cast<std::size_t>(sx) * bytes, bytes);
            dst += bytes;
        }
    }
}

}  // namespace

Image fit(const Image& source, const FrameSize& size) {
    const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
    Image out{size.width, size.height, std::vector<std::uint8_t>(pixels * 3, 0), {}};
    fit_plane(source.rgb.data(), source.width, source.height, 3, size, out.rgb.data());
    if (!source.alpha.empty()) {
        // Zero keeps the border around the picture transparent.
        out.alpha.assign(pixels, 0);
        fit_plane(source.alpha.data(), source.width, source.height, 1, size, out.alpha.data());
    }
    return out;
}

}  // namespace render
