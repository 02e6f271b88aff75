#include "image.h"

#include <png.h>

#include <stdexcept>

#include "pc/core/machine.h"

namespace padpic {

namespace {

[[noreturn]] void fail(const std::string& path, const png_image& image) {
    throw std::runtime_error(path + ": " + image.message);
}

}  // namespace

RgbaImage read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) fail(path, image);
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        fail(path, image);
    }
    return out;
}

void write_png(const std::string& path, const IndexedImage& picture, const Palette& palette) {
    std::array<std::uint8_t, 3 * 256> colormap{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colormap[3 * i] = pc::dac_to_8bit(palette[i].red);
        colormap[3 * i + 1] = pc::dac_to_8bit(palette[i].green);
        colormap[3 * i + 2] = pc::dac_to_8bit(palette[i].blue);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    if (png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0,
                                colormap.data()) == 0)
        fail(path, image);
}

void flatten_onto(RgbaImage& image, const RgbaImage& under) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned alpha = image.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned top = image.rgba[i + c];
            const unsigned bottom = under.rgba[i + c];
            image.rgba[i + c] =
                static_cast<std::uint8_t>((top * alpha + bottom * (255 - alpha) + 127) / 255);
        }
        image.rgba[i + 3] = 255;
    }
}

RgbaImage crop(const RgbaImage& image, int x, int y, int width, int height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const std::size_t to = (static_cast<std::size_t>(row) * width + col) * 4;
            out.rgba[to + 3] = 255;
            const int sx = x + col, sy = y + row;
            if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
            const std::size_t from = (static_cast<std::size_t>(sy) * image.width + sx) * 4;
            for (int c = 0; c < 4; ++c) out.rgba[to + c] = image.rgba[from + c];
        }
    }
    return out;
}

}  // namespace padpic
