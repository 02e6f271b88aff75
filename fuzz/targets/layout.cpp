// Fuzz target: a band layout file, with a data directory of pictures it may name: the layout is
// read, the background shown, and every pad drawn and toggled. Whatever the file holds, the
// messages carry no byte that could drive a terminal.
#include "pads/layout.h"
#include "fuzz/support/picture_files.h"
#include "fuzz/support/session.h"
#include "pads/pads.h"
#include "pc/video.h"
#include "picture/screen.h"

namespace {

// The pictures that the seed layouts name.
const fuzz::DataDir& band_dir() {
    static const fuzz::DataDir dir;
    static const bool written = [] {
        dir.write("stage.sci", fuzz::rix3(320, 200, 0));
        dir.write("stage.lbm", fuzz::pbm(320, 200, 7, fuzz::Body::Packed));
        dir.write("kick.sci", fuzz::rix3(24, 16, 1));
        dir.write("kick2.sci", fuzz::rix3(24, 16, 2));
        dir.write("snare.lbm", fuzz::pbm(7, 5, 3, fuzz::Body::Plain));
        dir.write("snare2.lbm", fuzz::pbm(7, 5, 4, fuzz::Body::Packed));
        dir.write("short.sci", fuzz::rix3(24, 16, 5, 100));
        dir.write("huge.sci", fuzz::rix3(300, 300, 6, 0));
        dir.write("notes.txt", fuzz::FileBytes{'n', 'o', 't', 'e', 's'});
        return true;
    }();
    (void)written;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    band_dir().write("band.stg", fuzz::Bytes(data, size));
    fuzz::Session session;
    read_layout("band.stg");
    set_video_mode(pc::kMode320x200x256);
    show_background();
    pads_draw_all();
    for (int note = PAD_FIRST_NOTE; note <= PAD_LAST_NOTE; ++note) pad_toggle(DRUM_CHANNEL, note);
    for (const char c : session.machine().stderr_text()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\n' && (byte < 0x20 || byte >= 0x7F)) fuzz::fail("a raw byte in a message");
    }
    return 0;
}
