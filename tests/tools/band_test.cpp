// Pad lists, the bands made from them, and the demo band, read back as the program reads them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "band.h"
#include "convert.h"
#include "driver/base/state.h"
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
    // The machine member is built before this body runs, so the simulated PC is there when the
    // layout is read. PADSTAGE has to be set first, since that is how the folder reaches
    // read_layout.
    LoadedLayout(const std::string& dir, const char* name) {
        ::setenv("PADSTAGE", dir.c_str(), 1);
        read_layout(name);
    }
    ~LoadedLayout() {
        // The body of a destructor runs before the members go, so the pads are freed while the
        // machine still exists.
        pads_free_all();
        ::unsetenv("PADSTAGE");
    }
    LoadedLayout(const LoadedLayout&) = delete;
    LoadedLayout& operator=(const LoadedLayout&) = delete;
    pc::sim::Machine machine;
};

bool has_pad(int note) {
    // Both start as null, so a note for which nothing is stored counts as having no pad.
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
            // Holds both for a message with a line number and for one about the whole list, such
            // as the missing background.
            EXPECT_EQ(what.rfind("kit.txt:", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

// Pads are warned about, with their list line, when they leave the screen or overlap an earlier
// pad; pads that only touch are fine.
TEST(PadList, PadsOffTheScreenOrOnEachOtherAreWarnedAbout) {
    struct Placement {
        const char* what;
        const char* pads;  // after the background line
        std::vector<PadSize> sizes;
        std::vector<std::string> warnings;
    };
    const Placement cases[] = {
        {"corners of the screen",
         "36 a.rix b.rix 0 0\n38 c.rix d.rix 300 180\n",
         {{20, 20}, {20, 20}},
         {}},
        {"past the right and the bottom edge",
         "36 a.rix b.rix 300 180\n",
         {{60, 60}},
         {"kit.txt:2: warning: the pad of note 36 (60 x 60 at 300, 180) leaves the 320 x 200 "
          "screen"}},
        {"above the top edge", "36 a.rix b.rix 10 -1\n", {{5, 5}}, {"leaves"}},
        {"touching side by side",
         "36 a.rix b.rix 0 0\n38 c.rix d.rix 10 0\n",
         {{10, 10}, {10, 10}},
         {}},
        {"one corner pixel shared",
         "36 a.rix b.rix 0 0\n# a comment line\n38 c.rix d.rix 9 9\n",
         {{10, 10}, {10, 10}},
         {"kit.txt:4: warning: the pad of note 38 overlaps the pad of note 36 (line 2)"}},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(std::string("background s.lbm\n") + c.pads);
        const std::vector<std::string> got =
            placement_warnings(parse_band_list(in, "kit.txt"), c.sizes);
        // Stops the test on a mismatch, so the loop below cannot index past the expected warnings.
        ASSERT_EQ(got.size(), c.warnings.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NE(got[i].find(c.warnings[i]), std::string::npos) << got[i];
    }
}

// Square pixels to the VGA's: six rows become five, each the area-weighted mean of what it
// covers, and a transparent pixel's colour never tints its neighbours.
TEST(SquarePixels, SixRowsBecomeFiveByArea) {
    const auto image = [](const std::vector<std::array<std::uint8_t, 4>>& rows) {
        RgbaImage out{1, static_cast<int>(rows.size()), {}};
        for (const auto& p : rows) out.rgba.insert(out.rgba.end(), p.begin(), p.end());
        return out;
    };
    const std::array<std::uint8_t, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255},
        clear_red{255, 0, 0, 0};
    // Each new row covers 1.2 old ones, so the change of colour after six rows falls exactly at 6
    // / 1.2 = 5 and no row is mixed.
    const RgbaImage stripes =
        to_vga_rows(image({red, red, red, red, red, red, blue, blue, blue, blue, blue, blue}));
    ASSERT_EQ(stripes.height, 10);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(fixtures::pixel(stripes, 0, row)[2], row < 5 ? 0 : 255) << row;

    // New row 2 covers old rows 2.4 to 3.6, half of it clear red and half blue. Weighted by alpha,
    // the red counts for nothing, so the colour stays pure blue while the alpha drops to half of
    // 255; 127 and 128 both pass.
    const RgbaImage edge = to_vga_rows(image({clear_red, clear_red, clear_red, blue, blue, blue}));
    ASSERT_EQ(edge.height, 5);
    const std::uint8_t* mixed = fixtures::pixel(edge, 0, 2);  // 0.6 clear, 0.6 blue
    EXPECT_EQ(mixed[0], 0);
    EXPECT_EQ(mixed[2], 255);
    EXPECT_NEAR(mixed[3], 127.5, 0.5);
    EXPECT_EQ(fixtures::pixel(edge, 0, 0)[3], 0);
    EXPECT_EQ(fixtures::pixel(edge, 0, 4)[3], 255);
    EXPECT_EQ(vga_rows(240), 200);
    // Five sixths of one row must still give a row, not an empty image.
    EXPECT_EQ(vga_rows(1), 1);
}

// A band made from a pad list loads without a word on standard error, and a pad's transparent
// pixels show the background where the pad stands.
TEST(Band, MadeFromAPadListLoadsCleanly) {
    fixtures::TempDir dir;
    const RgbaImage stage = fixtures::pattern(320, 200, 40);
    RgbaImage kick = fixtures::pattern(31, 20, 6);
    // Index 3 is the first pixel's alpha and 8 bytes are two pixels, so the pixels with even
    // numbers turn clear. In the top row these are the even columns.
    for (std::size_t i = 3; i < kick.rgba.size(); i += 8) kick.rgba[i] = 0;  // every other pixel
    fixtures::write_rgba_png(dir.path("stage.png"), stage);
    fixtures::write_rgba_png(dir.path("kick.png"), kick);
    fixtures::write_rgba_png(dir.path("hit.png"), kick);
    // The list names the pictures to make; their sources are the PNGs with the same base names.
    // One pad picture is RIX3 and the other PBM, so both formats are loaded.
    std::istringstream list("background stage.lbm\n36 kick.rix hit.lbm 100 50 # the kick\n");
    const BandList band = parse_band_list(list, "band.txt");
    OutputFiles files(false);
    convert(plan_band(band, dir.str(), dir.str(), true, Drawing::vga_pixels).conversions,
            {256, 0.0f}, files);
    files.commit();
    // The unnamed stream closes at the end of this statement, so the layout is fully on disk
    // before it is loaded.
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
    // Compares what is seen, not the indices, since two palette entries may hold the same colour.
    const auto colour = [&](std::uint8_t index) {
        return std::array{dac[index].red, dac[index].green, dac[index].blue};
    };
    // The pad stands at 100, 50, so its top row starts at 50 * 320 + 100 = 16100 in video memory.
    // The loop takes the even columns 0 to 30 of that row, the ones made clear above, from the
    // resting picture.
    for (int x = 0; x < 31; x += 2)  // transparent pixels: what the background has there
        EXPECT_EQ(colour(a[x]), colour(screen[50 * 320 + 100 + x])) << x;
}

TEST(DemoBand, LoadsWithEveryPadAndNoComplaint) {
    LoadedLayout loaded(PADSTAGE_BINARY_DIR "/demo/", "default.stg");
    // Checked here for complaints from loading and again at the end for those from showing the
    // background and drawing the pads.
    EXPECT_EQ(loaded.machine.stderr_text(), "");
    for (int note = 27; note <= 87; ++note) EXPECT_TRUE(has_pad(note)) << note;
    set_video_mode(pc::kMode320x200x256);
    show_background();
    pads_draw_all();
    EXPECT_EQ(loaded.machine.stderr_text(), "");
}

}  // namespace
