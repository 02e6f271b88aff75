/*
 * Feeds layout texts to read_layout and checks what it reports, which background name it leaves
 * and which notes end up with both pictures, then draws pads into the video window and checks
 * their pixels. The fixture writes the small picture files that the layouts name, filled with
 * different colour numbers so that a drawn pixel tells its file. The background name and the pads
 * outlive a read, so the table-driven tests free the pads after each case, and the first also
 * empties the name before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/base/state.h"
#include "pads/layout.h"
#include "pads/pads.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "picture/screen.h"
#include "tests/picture/fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::operator+;

// Both pointers start at null for each note, so a picture found for the note before cannot count
// for this one. A note with just one picture is left out, and the result is in ascending order, as
// the expected lists must be.
std::vector<int> registered_notes() {
    std::vector<int> notes;
    for (int note = 27; note <= 87; ++note) {
        Picture* a = nullptr;
        Picture* b = nullptr;
        pad_pictures(note, &a, &b);
        if (a != nullptr && b != nullptr) notes.push_back(note);
    }
    return notes;
}

// The product is computed as int, so 300 x 300 gives 90000 bytes of pixels and does not wrap at 16
// bits.
Bytes rix(std::uint16_t width, std::uint16_t height, std::uint8_t value) {
    return fixtures::rix3(width, height, fixtures::palette(1, 63), Bytes(width * height, value));
}

class Layout : public testing::Test {
  protected:
    void SetUp() override {
        program_reset();
        dir_.write("a.rix", rix(2, 2, 1));
        dir_.write("b.rix", rix(2, 2, 2));
        dir_.write("c.rix", rix(2, 2, 3));
        // A file whose own name begins with a colon: it lets a layout show that a colon marks a
        // background in the first word of an entry but belongs to the name in the second.
        dir_.write(":b.rix", rix(2, 2, 4));
        dir_.write("big.rix", rix(3, 3, 5));
        dir_.write("zero.rix", rix(0, 2, 6));
        dir_.write("huge.rix", rix(300, 300, 7));
        // The header promises four pixels and the file holds one, of colour 8.
        dir_.write("short.rix", fixtures::rix3(2, 2, fixtures::palette(1, 63), Bytes{8}));
        // In the packed body 0xFD is a run of 257 - 253 = 4 bytes, so the four pixels of the 2 x 2
        // picture are all 9.
        dir_.write("b.lbm", fixtures::form("PBM ", fixtures::bmhd(2, 2, 1) +
                                                       fixtures::chunk("BODY", {0xFD, 9})));
        dir_.write("junk.txt", fixtures::text("not a picture"));
    }
    void TearDown() override { pads_free_all(); }

    // Reads a layout file of the given text; returns what it wrote to standard error.
    std::string read(const std::string& layout) {
        dir_.write("layout.stg", fixtures::text(layout));
        // The machine gathers standard error over the whole test, so the length before the call
        // marks where this read's own text begins.
        const std::size_t before = machine_.stderr_text().size();
        read_layout("layout.stg");
        return machine_.stderr_text().substr(before);
    }

    pc::sim::Machine machine_;
    fixtures::TempDir dir_;
    // Built from dir_'s path, so it has to be declared after dir_; members are destroyed in
    // reverse, which ends its use of the folder before the folder object goes.
    fixtures::ScopedDataDir padstage_{dir_.path().string()};
};

// A layout text with all that reading it should leave: the exact error text, the background name
// and the notes in ascending order.
struct Case {
    const char* what;
    std::string layout;
    std::string message;
    std::string background;
    std::vector<int> notes;
};

TEST_F(Layout, EntriesAreReadAsWordsAndFaultyOnesAreReportedAndSkipped) {
    const std::string too_long = "abcdefghijklmnopqrst";  // 20 characters
    // The colon counts towards the 19 characters, so the longest background name that fits has 18.
    const std::string longest = ":bcdefghijklmnopqrs";    // 19 characters
    // A pad entry is picture A, picture B, channel, note, x and y, parted by any white space. The
    // messages also pin the order of the checks: with an unrecognised A and a missing B, only the
    // missing file is reported. A word that fails as a number is read again as the start of the
    // next entry, so in "10 36 :back.rix" the pad is lost but the background is set.
    const Case cases[] = {
        {"empty file", "", "", "", {}},
        {"white space only", " \r\n\t \n", "", "", {}},
        {"the later background wins", ":stage.rix\r\n:back.rix\r\n", "", "back.rix", {}},
        {"a lone colon", ":stage.rix :", "", "", {}},
        {"one pad", "a.rix b.rix 10 36 40 150\n", "", "", {36}},
        {"last entry without a line end", "a.rix b.lbm 10 36 40 150", "", "", {36}},
        {"entries across and within lines",
         "a.rix\nb.rix 10\n36 40\n150 c.rix a.rix 10 38 1 2",
         "",
         "",
         {36, 38}},
        {"signs and 16-bit extremes", "a.rix b.rix 10 +36 -32768 32767", "", "", {36}},
        {"colon in the second word is a name", "a.rix :b.rix 10 36 0 0", "", "", {36}},
        {"other channels",
         "a.rix b.rix 9 36 0 0 a.rix b.rix 1 56 0 0 a.rix b.rix 10 38 0 0",
         "Channel 9 not supported (yet).\nChannel 1 not supported (yet).\n",
         "",
         {38}},
        {"notes outside 27 to 87",
         "a.rix b.rix 10 26 0 0 a.rix b.rix 10 88 0 0 a.rix b.rix 10 27 0 0 "
         "a.rix b.rix 10 87 0 0",
         "Not a ultrasound drum instrument\nNot a ultrasound drum instrument\n",
         "",
         {27, 87}},
        {"both pictures missing",
         "x.rix y.rix 10 36 0 0",
         "x.rix: No such file or directory\ny.rix: No such file or directory\n",
         "",
         {}},
        {"A unrecognised, B missing",
         "junk.txt y.rix 10 36 0 0",
         "y.rix: No such file or directory\n",
         "",
         {}},
        {"both unrecognised",
         "junk.txt junk.txt 10 36 0 0",
         "junk.txt: No Rix format or ILBM format found\n"
         "junk.txt: No Rix format or ILBM format found\n",
         "",
         {}},
        {"B unrecognised",
         "a.rix junk.txt 10 36 0 0",
         "junk.txt: No Rix format or ILBM format found\n",
         "",
         {}},
        {"pictures of different sizes",
         "a.rix big.rix 10 36 0 0",
         "WARNING: Picfiles do not have same dimensions\n",
         "",
         {36}},
        {"empty picture", "zero.rix zero.rix 10 36 0 0", "Memory error\n", "", {}},
        {"picture over 65535 bytes",
         "huge.rix huge.rix 10 36 0 0",
         "huge.rix: Picture of 300x300 is larger than 65535 bytes\n",
         "",
         {}},
        {"file ends after the first word", "a.rix b.rix 10 36 0 0 c.rix", "", "", {36}},
        {"file ends inside the numbers",
         "a.rix b.rix 10 36",
         "a.rix: pad entry ends before its four numbers, skipped\n",
         "",
         {}},
        {"a word that is no number begins the next entry",
         "a.rix b.rix 10 36 :back.rix",
         "a.rix: pad entry skipped, :back.rix is not a number from -32768 to 32767\n",
         "back.rix",
         {}},
        {"a number beyond 16 bits",
         "a.rix b.rix 10 36 0 32768",
         "a.rix: pad entry skipped, 32768 is not a number from -32768 to 32767\n",
         "",
         {}},
        {"a background word of 19 characters", longest, "", longest.substr(1), {}},
        {"a background word too long",
         ":stage.rix :" + too_long,
         ":abcdefghijklmnopqr...: word longer than 19 characters, entry skipped\n",
         "stage.rix",
         {}},
        {"a picture name too long",
         too_long + " b.rix 10 36 0 0 a.rix b.rix 10 38 0 0",
         "abcdefghijklmnopqrs...: word longer than 19 characters, entry skipped\n",
         "",
         {38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a background expect an empty name and would otherwise see the one set by
        // an earlier case.
        background_name[0] = '\0';
        EXPECT_EQ(read(c.layout), c.message);
        EXPECT_EQ(std::string(background_name), c.background);
        EXPECT_EQ(registered_notes(), c.notes);
        pads_free_all();
    }
}

// The name is filled beforehand, so the test would notice if a failed open cleared it.
TEST_F(Layout, ALayoutThatCannotBeOpenedChangesNothing) {
    std::strcpy(background_name, "keep.rix");
    const std::size_t before = machine_.stderr_text().size();
    read_layout("missing.stg");
    EXPECT_EQ(machine_.stderr_text().substr(before), "missing.stg: No such file or directory\n");
    EXPECT_EQ(std::string(background_name), "keep.rix");
    EXPECT_TRUE(registered_notes().empty());
}

// The 3 x 3 pixels at a place, after `draw` over a screen of 0xEE.
template <typename Draw>
Bytes drawn_at(int x, int y, Draw draw) {
    // The fill differs from every colour in the pictures and from colour 0, so a pixel drawn as 0
    // is told from one not drawn at all.
    std::memset(pc::video_window(), 0xEE, 64000);
    draw();
    Bytes out;
    for (int row = 0; row < 3; ++row) {
        // Rows are 320 bytes apart: the place (40, 150) begins at 320 * 150 + 40 = 48040.
        const std::uint8_t* p = pc::video_window() + 320 * (y + row) + x;
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

TEST_F(Layout, PadsAreDrawnWhereTheEntrySaysWithPictureASizeAndZeroedBuffers) {
    constexpr std::uint8_t E = 0xEE;
    set_video_mode(pc::kMode320x200x256);
    // The expected bytes are three rows of three. The pads drawn are 2 x 2, so the third column
    // and the third row must keep the fill, which shows that nothing spills over, even when
    // picture B is 3 x 3.
    const struct {
        const char* what;
        std::string layout;
        Bytes first_draw;   // picture A at (40, 150)
        Bytes second_draw;  // picture B after one more toggle
    } cases[] = {
        {"a RIX3 and a packed PBM",
         "a.rix b.lbm 10 36 40 150",
         {1, 1, E, 1, 1, E, E, E, E},
         {9, 9, E, 9, 9, E, E, E, E}},
        {"picture B larger than A: drawn with A's size",
         "a.rix big.rix 10 36 40 150",
         {1, 1, E, 1, 1, E, E, E, E},
         {5, 5, E, 5, 5, E, E, E, E}},
        {"a file that ends early leaves colour 0",
         "short.rix a.rix 10 36 40 150",
         {8, 0, E, 0, 0, E, E, E, E},
         {1, 1, E, 1, 1, E, E, E, E}},
        {"a later entry replaces the pad",
         "a.rix b.rix 10 36 0 0 c.rix a.rix 10 36 40 150",
         {3, 3, E, 3, 3, E, E, E, E},
         {1, 1, E, 1, 1, E, E, E, E}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read(c.layout);
        EXPECT_EQ(drawn_at(40, 150, pads_draw_all), c.first_draw);
        // The layout's channel 10 is passed as 9 here. drawn_at fills the screen again first, so
        // the pixels seen come from this toggle and are not left from picture A.
        EXPECT_EQ(drawn_at(40, 150, [] { pad_toggle(9, 36); }), c.second_draw);
        pads_free_all();
    }
}

}  // namespace
