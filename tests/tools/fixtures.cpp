/*
 * Makes RGBA test images in memory, gives access to their pixels and saves them as PNG through
 * libpng's simplified API, turning a failed write into an exception.
 */
#include "fixtures.h"

#include <png.h>
#include <unistd.h>

#include <stdexcept>

namespace fixtures {

// The colour count must be at least 1, since it is a divisor.
padpic::RgbaImage pattern(int width, int height, int colours) {
    padpic::RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The left half is bands of one colour; the right half changes at every pixel.
            const int k = x < width / 2 ? y % colours : (x * 7 + y * 3) % colours;
            // Since 37 is odd, red alone differs for every k below 256. For k = 8 the pixel is 40,
            // 167, 216.
            image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(k * 37 % 256),
                                                 static_cast<std::uint8_t>(255 - k * 11 % 256),
                                                 static_cast<std::uint8_t>(k * 91 % 256), 255});
        }
    return image;
}

const std::uint8_t* pixel(const padpic::RgbaImage& image, int x, int y) {
    // Four bytes a pixel, row by row; the pointer lasts only as long as the image's buffer.
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

}  // namespace fixtures

namespace fixtures {

void write_rgba_png(const std::string& path, const padpic::RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The row stride of 0 lets libpng work it out from the width.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0)
        throw std::runtime_error(path + ": " + png.message);
}

}  // namespace fixtures
