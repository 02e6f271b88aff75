/*
 * Converts the emulated video window and DAC into shared pictures, reusing the last one while its
 * inputs stand still. capture() refreshes the pad mask, compares the inputs with the copies kept
 * in seen_ and covered_, and converts only on a difference. last_graphics() relies on the picture
 * capture() sets aside in graphics mode.
 */
#include "render/run/frame.h"

#include <array>
#include <cstring>

#include "pads/pads.h"
#include "pc/core/machine.h"
#include "pc/video.h"

namespace render {

std::shared_ptr<const Image> ScreenCapture::capture() {
    const bool graphics = pc::video_mode() == pc::kMode320x200x256;
    const std::uint8_t mode = graphics ? 1 : 0;
    const auto* dac = reinterpret_cast<const std::uint8_t*>(pc::dac_registers());
    const std::uint8_t* pixels = pc::video_window();
    bool pads_moved = false;
    if (alpha_) {
        std::vector<std::uint8_t> covered(pc::kVideoWindowBytes, 0);
        if (graphics) pads_mark_covered(covered.data());
        // The old mask is compared before it is replaced, so a moved pad forces a new picture even
        // when no pixel changed.
        pads_moved = covered != covered_;
        covered_ = std::move(covered);
    }
    // Text mode is black whatever the DAC and memory hold, so there only the mode and the mask
    // count. Testing image_ first keeps seen_[0] from being read while seen_ is empty.
    if (image_ && seen_[0] == mode && !pads_moved &&
        (!graphics ||
         (std::memcmp(seen_.data() + 1, dac, pc::kDacBytes) == 0 &&
          std::memcmp(seen_.data() + 1 + pc::kDacBytes, pixels, pc::kScreenBytes) == 0)))
        return image_;
    seen_.assign(1 + pc::kDacBytes + pc::kScreenBytes, 0);
    seen_[0] = mode;
    auto image = std::make_shared<Image>(Image{pc::kScreenWidth,
                                               pc::kScreenHeight,
                                               std::vector<std::uint8_t>(pc::kScreenBytes * 3, 0),
                                               {}});
    if (graphics) {
        std::memcpy(seen_.data() + 1, dac, pc::kDacBytes);
        std::memcpy(seen_.data() + 1 + pc::kDacBytes, pixels, pc::kScreenBytes);
        std::array<std::array<std::uint8_t, 3>, 256> colours;
        const pc::DacColor* registers = pc::dac_registers();
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = {pc::dac_to_8bit(registers[i].red), pc::dac_to_8bit(registers[i].green),
                          pc::dac_to_8bit(registers[i].blue)};
        std::uint8_t* dst = image->rgb.data();
        for (std::size_t i = 0; i < pc::kScreenBytes; ++i, dst += 3)
            std::memcpy(dst, colours[pixels[i]].data(), 3);
    }
    if (alpha_) {
        image->alpha.resize(pc::kScreenBytes);
        for (std::size_t i = 0; i < pc::kScreenBytes; ++i)
            image->alpha[i] = covered_[i] != 0 ? 255 : 0;
    }
    image_ = std::move(image);
    // The early return needs no such update: a reused graphics picture is already the one held
    // here.
    if (graphics) last_graphics_ = image_;
    return image_;
}

std::shared_ptr<const Image> ScreenCapture::last_graphics() {
    return last_graphics_ ? last_graphics_ : capture();
}

}  // namespace render
