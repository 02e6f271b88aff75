#include "apps/padstage-render/frame.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <memory>

#include "pc/core/machine.h"
#include "pc/video.h"

namespace render {

void capture_screen(Image& out) {
    out.width = pc::kScreenWidth;
    out.height = pc::kScreenHeight;
    out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    if (pc::video_mode() != pc::kMode320x200x256) return;
    std::array<std::array<std::uint8_t, 3>, 256> colours;
    const pc::DacColor* dac = pc::dac_registers();
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {pc::dac_to_8bit(dac[i].red), pc::dac_to_8bit(dac[i].green),
                      pc::dac_to_8bit(dac[i].blue)};
    const std::uint8_t* pixels = pc::video_window();
    std::uint8_t* dst = out.rgb.data();
    for (int i = 0; i < out.width * out.height; ++i, dst += 3) {
        const auto& c = colours[pixels[i]];
        dst[0] = c[0];
        dst[1] = c[1];
        dst[2] = c[2];
    }
}

Image resize(const Image& source, int width, int height) {
    Image out{width, height,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::uint8_t* dst = out.rgb.data();
    for (int y = 0; y < height; ++y) {
        const int sy = (2 * y + 1) * source.height / (2 * height);
        const std::uint8_t* row =
            source.rgb.data() + static_cast<std::size_t>(sy) * source.width * 3;
        for (int x = 0; x < width; ++x, dst += 3) {
            const int sx = (2 * x + 1) * source.width / (2 * width);
            dst[0] = row[sx * 3];
            dst[1] = row[sx * 3 + 1];
            dst[2] = row[sx * 3 + 2];
        }
    }
    return out;
}

bool write_png(const std::string& path, const Image& image) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               std::fclose);
    if (!file) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const bool written =
        png_image_write_to_stdio(&png, file.get(), 0, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
}

}  // namespace render
