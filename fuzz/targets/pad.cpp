// Fuzz target: a picture file read as both pictures of a drum pad, drawn and toggled at a place
// taken from the input's last four bytes, then replaced by a second entry for the same note.
#include "fuzz/support/session.h"
#include "pads/layout.h"
#include "pads/pads.h"
#include "pc/video.h"
#include "picture/screen.h"

namespace {

constexpr int kNote = 36;
constexpr int kDrumChannel = 9;

struct Place {
    int x = 0;
    int y = 0;
};

Place place_from(fuzz::Bytes input) {
    if (input.size() < 4) return {};
    const std::uint8_t* tail = input.data() + input.size() - 4;
    return {static_cast<std::int16_t>(tail[0] << 8 | tail[1]),
            static_cast<std::int16_t>(tail[2] << 8 | tail[3])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::DataDir dir;
    const fuzz::Bytes input(data, size);
    dir.write("pad", input);
    fuzz::Session session;
    set_video_mode(pc::kMode320x200x256);
    const Place place = place_from(input);
    load_pad(kNote, "pad", "pad", place.x, place.y);
    pads_draw_all();
    pad_toggle(kDrumChannel, kNote);
    load_pad(kNote, "pad", "pad", place.y, place.x);
    pads_draw_all();
    return 0;
}
