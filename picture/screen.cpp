/*
 * Reads a background picture from its file straight into the video window. show_background opens
 * the file, learns its kind and size, then reads pixels and palette; a step that fails is reported
 * and the function returns normally. The graphics mode must be set beforehand, as show_stage does,
 * because the pixels land on the screen as they are read.
 */
#include "picture/screen.h"

#include "driver/base/console.h"
#include "driver/base/state.h"
#include "pc/files.h"
#include "pc/video.h"
#include "picture/picture.h"

namespace {

constexpr std::uint16_t BACKGROUND_BYTES = pc::kScreenWidth * pc::kScreenHeight;

}  // namespace

void set_video_mode(int mode) {
    pc::bios_set_video_mode(static_cast<std::uint8_t>(mode));
}

std::uint8_t* screen_pointer() {
    return pc::video_window();
}

void show_background() {
    pc::Opened opened = pc::Opened::file;
    std::FILE* file = open_picture_file(background_name, &opened);
    if (file == nullptr) {
        complain_not_opened(background_name, opened, PICTURE_FILE_BYTES_MAX);
        return;
    }
    const int kind = pic_detect(file, PURPOSE_BACKGROUND);
    if (kind == PIC_UNKNOWN) {
        complain("%s: No Rix format or ILBM format found\n", shown(background_name).text);
        std::fclose(file);
        return;
    }
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t compression_flag = 0;
    // A failed size read does not return here: the size is then 0 x 0, so the test below turns the
    // picture down with a second message.
    complain_picture(pic_read_size(file, kind, &width, &height, &compression_flag));
    if (width == pc::kScreenWidth && height == pc::kScreenHeight) {
        PicPalette palette{};
        const PicStatus status = pic_read_pixels(screen_pointer(), BACKGROUND_BYTES, file, kind,
                                                 width, compression_flag, &palette);
        // This runs before the status is reported because the palette may have been read even when
        // the pixels failed.
        pic_show_palette(palette);
        complain_picture(status);
    } else {
        complain("%s: No 320x200 format\n", shown(background_name).text);
    }
    std::fclose(file);
}

void complain_picture(PicStatus status) {
    if (status != PIC_OK) complain("%s", pic_reason(status));
}
