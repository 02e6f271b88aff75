// Pad lists, the bands made from them, and the demo band, read back as the program reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "band.h"
#include "convert.h"
#include "fixtures.h"
#include "pads/layout.h"
#include "pads/pads.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "picture/screen.h"

namespace {

using namespace padpic;

// Loads a layout on a fresh simulated PC with PADSTAGE set to `dir`; pads are freed afterwards.
class LoadedLayout {
  public:
    LoadedLayout(const std::string& dir, const char* name) {
        ::setenv("PADSTAGE", dir.c_str(), 1);
        read_layout(name);
    }
    ~LoadedLayout() {
        pads_free_all();
        ::unsetenv("PADSTAGE");
    }
    LoadedLayout(const LoadedLayout&) = delete;
    LoadedLayout& operator=(const LoadedLayout&) = delete;
    pc::sim::Machine machine;
};

bool has_pad(int note) {
    Picture* a = nullptr;
    Picture* b = nullptr;
    pad_pictures(note, &a, &b);
    return a != nullptr && b != nullptr;
}

TEST(PadList, BadEntriesAreNamedWithTheirLine) {
    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad cases[] = {
        {"26 a.rix b.rix 0 0", "note"},
        {"88 a.rix b.rix 0 0", "note"},
        {"36 a.rix b.rix 0", "five words"},
        {"36 a.rix b.rix 0 zero", "\"zero\""},
        {"36 a.rix b.rix 40000 0", "x"},
        {"36 :a.rix b.rix 0 0", "':'"},
        {"36 a-very-long-picture.rix b.rix 0 0", "longer than 19"},
        {"background", "one picture"},
        {"36 a.rix b.rix 0 0\n36 c.rix d.rix 1 1", "has a pad already"},
        {"background ../stage.lbm", "not a bare file name"},
        {"36 /a.rix b.rix 0 0", "not a bare file name"},
        {"36 a.rix sub/b.rix 0 0", "not a bare file name"},
        {"36 a.rix .. 0 0", "not a bare file name"},
        {"36 a\x1b[2J.rix b.rix 0 0", "not a bare file name of printable characters"},
        {"36 a.rix b.rix 0 0", "names no background"},
    };
    for (const Bad& c : cases) {
        std::istringstream in(std::string("# a band\n") + c.text);
        try {
            (void)parse_band_list(in, "kit.txt");
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("kit.txt:", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

// A band made from a pad list loads without a word on standard error, and a pad's transparent
// pixels show the background where the pad stands.
TEST(Band, MadeFromAPadListLoadsCleanly) {
    fixtures::TempDir dir;
    const RgbaImage stage = fixtures::pattern(320, 200, 40);
    RgbaImage kick = fixtures::pattern(31, 20, 6);
    for (std::size_t i = 3; i < kick.rgba.size(); i += 8) kick.rgba[i] = 0;  // every other pixel
    fixtures::write_rgba_png(dir.path("stage.png"), stage);
    fixtures::write_rgba_png(dir.path("kick.png"), kick);
    fixtures::write_rgba_png(dir.path("hit.png"), kick);
    std::istringstream list("background stage.lbm\n36 kick.rix hit.lbm 100 50 # the kick\n");
    const BandList band = parse_band_list(list, "band.txt");
    OutputFiles files(false);
    convert(plan_band(band, dir.str(), dir.str(), true, Drawing::vga_pixels).conversions,
            {256, 0.0f}, files);
    files.commit();
    std::ofstream(dir.path("band.stg")) << layout_text(band);

    LoadedLayout loaded(dir.str(), "band.stg");
    EXPECT_EQ(loaded.machine.stderr_text(), "");
    EXPECT_STREQ(background_name, "stage.lbm");
    ASSERT_TRUE(has_pad(36));
    Picture* a = nullptr;
    Picture* b = nullptr;
    pad_pictures(36, &a, &b);
    set_video_mode(pc::kMode320x200x256);
    show_background();
    const std::uint8_t* screen = pc::video_window();
    EXPECT_EQ(loaded.machine.stderr_text(), "");
    const pc::DacColor* dac = pc::dac_registers();
    const auto colour = [&](std::uint8_t index) {
        return std::array{dac[index].red, dac[index].green, dac[index].blue};
    };
    for (int x = 0; x < 31; x += 2)  // transparent pixels: what the background has there
        EXPECT_EQ(colour(a[x]), colour(screen[50 * 320 + 100 + x])) << x;
}

TEST(DemoBand, LoadsWithEveryPadAndNoComplaint) {
    LoadedLayout loaded(PADSTAGE_BINARY_DIR "/demo/", "default.stg");
    EXPECT_EQ(loaded.machine.stderr_text(), "");
    for (int note : {35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                     47, 48, 49, 50, 51, 52, 54, 55, 56, 57, 59})
        EXPECT_TRUE(has_pad(note)) << note;
    set_video_mode(pc::kMode320x200x256);
    show_background();
    pads_draw_all();
    EXPECT_EQ(loaded.machine.stderr_text(), "");
}

}  // namespace
