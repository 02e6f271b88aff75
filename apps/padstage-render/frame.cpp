/*
 * Turns the PC's 320x200 screen into packed 8-bit RGB, scales such pictures and stores them as PNG
 * files. capture() keeps one Image and rebuilds it only when the screen's raw bytes differ from
 * those it last converted, so the reference it returns shows the new content after a later call.
 * resize() and write_png() work on whatever Image they are given and share no state with it.
 */
#include "apps/padstage-render/frame.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pc/core/machine.h"
#include "pc/video.h"

namespace render {

const Image& ScreenCapture::capture() {
    constexpr std::size_t kPixels = std::size_t{pc::kScreenWidth} * pc::kScreenHeight;
    const bool graphics = pc::video_mode() == pc::kMode320x200x256;
    const auto* dac = reinterpret_cast<const std::uint8_t*>(pc::dac_registers());
    // The bytes compared between calls: one for the mode, then the 256 DAC entries, then the
    // pixels. Outside mode 13h they stay zero, so two such captures match whatever video memory
    // holds.
    std::vector<std::uint8_t> now(1 + 256 * sizeof(pc::DacColor) + kPixels, 0);
    if (graphics) {
        now[0] = 1;
        std::memcpy(now.data() + 1, dac, 256 * sizeof(pc::DacColor));
        std::memcpy(now.data() + 1 + 256 * sizeof(pc::DacColor), pc::video_window(), kPixels);
    }
    // seen_ starts empty and `now` does not, so the first call converts even a black screen.
    if (now == seen_) return image_;
    seen_ = std::move(now);
    image_.width = pc::kScreenWidth;
    image_.height = pc::kScreenHeight;
    image_.rgb.assign(kPixels * 3, 0);
    if (!graphics) return image_;
    std::array<std::array<std::uint8_t, 3>, 256> colours;
    const pc::DacColor* registers = pc::dac_registers();
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {pc::dac_to_8bit(registers[i].red), pc::dac_to_8bit(registers[i].green),
                      pc::dac_to_8bit(registers[i].blue)};
    const std::uint8_t* pixels = pc::video_window();
    std::uint8_t* dst = image_.rgb.data();
    for (std::size_t i = 0; i < kPixels; ++i, dst += 3)
        std::memcpy(dst, colours[pixels[i]].data(), 3);
    return image_;
}

Image resize(const Image& source, int width, int height) {
    Image out{width, height,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::uint8_t* dst = out.rgb.data();
    for (int y = 0; y < height; ++y) {
        // Samples at the output row's centre, (y + 1/2) / height, in whole numbers. From 200 rows
        // to 960, rows 0 to 4 give 0, row 5 gives 2200 / 1920 = 1 and row 959 gives 199, so the
        // index stays inside the source.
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
    // The file is closed by the unique_ptr, which drops fclose's result, so buffered data is
    // flushed here while a full disk can still be reported.
    return written && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
}

}  // namespace render
