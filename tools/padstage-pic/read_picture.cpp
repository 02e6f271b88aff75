/*
 * Decodes one RIX3 or PBM file into palette indices and a 256-entry palette. The steps share one
 * open file and run in a fixed order: the kind found first steers the size reading, and the size
 * and compression steer the pixel reading. Each failure becomes a std::runtime_error that begins
 * with the path.
 */
#include "read_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "input.h"
#include "picture/picture.h"

namespace padpic {

namespace {

// The program's reasons end with the line end its console prints; the message here is one
// line, which the printer ends.
void check_read(PicStatus status, const std::string& path) {
    if (status == PIC_OK) return;
    std::string reason = pic_reason(status);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    throw std::runtime_error(path + ": " + reason);
}

}  // namespace

ReadPicture read_picture(const std::string& path) {
    const InputFile file = open_input(path);
    const int kind = pic_detect(file.get(), PURPOSE_BACKGROUND);
    if (kind == PIC_UNKNOWN) throw std::runtime_error(path + ": not a RIX3 or PBM picture");
    std::uint16_t width = 0, height = 0;
    std::uint8_t compression = 0;
    check_read(pic_read_size(file.get(), kind, &width, &height, &compression), path);
    // Multiplied as long, because 65535 x 65535 would overflow a 32-bit int. The limit is checked
    // before the buffer is allocated and before the size is narrowed to 16 bits below.
    const long size = static_cast<long>(width) * height;
    if (size == 0 || size > long{PICTURE_BYTES_MAX})
        throw std::runtime_error(path + ": " + std::to_string(width) + " x " +
                                 std::to_string(height) + " is not a size the program reads");
    ReadPicture out;
    out.image = {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(size))};
    PicPalette palette{};
    check_read(pic_read_pixels(out.image.pixels.data(), static_cast<std::uint16_t>(size),
                               file.get(), kind, width, compression, &palette),
               path);
    for (std::size_t i = 0; i < out.palette.size(); ++i)
        out.palette[i] = {palette.rgb[i][0], palette.rgb[i][1], palette.rgb[i][2]};
    return out;
}

}  // namespace padpic
