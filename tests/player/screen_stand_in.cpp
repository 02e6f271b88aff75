// The screen and pad operations, until those modules are part of the build.
#include "pads/pads.h"
#include "pc/video.h"
#include "picture/screen.h"

void set_video_mode(int mode) {
    pc::bios_set_video_mode(static_cast<std::uint8_t>(mode));
}
void show_background() {}
void pads_draw_all() {}
