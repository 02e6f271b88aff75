// Fuzz target: a picture file shown as the background, read straight into the video window.
#include <cstring>

#include "driver/base/state.h"
#include "fuzz/support/session.h"
#include "pc/video.h"
#include "picture/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::DataDir dir;
    dir.write("stage", fuzz::Bytes(data, size));
    fuzz::Session session;
    std::strcpy(background_name, "stage");
    set_video_mode(pc::kMode320x200x256);
    show_background();
    return 0;
}
