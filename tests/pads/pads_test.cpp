/*
 * Exercises the pad table through its own calls and reads the results as raw bytes from the video
 * window. Each test starts with a mode set, which clears the window, then registers pictures and
 * toggles or draws them. Registered pictures pass to the table and are released by pads_free_all,
 * while a pair replaced by a later registration goes back to the caller.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pads/pads.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "picture/screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A heap picture, as the layout reader makes them; the table releases it.
Picture* picture(std::size_t bytes, std::uint8_t first, std::uint8_t step = 0) {
    auto* p = static_cast<Picture*>(std::malloc(bytes));
    // The value is cut to 8 bits. A step of 0 gives a flat picture; first 100 with step 1 gives
    // 100, 101 and so on, which shows where each byte landed.
    for (std::size_t i = 0; i < bytes; ++i) p[i] = std::uint8_t(first + i * step);
    return p;
}

// The bytes at a window offset, wrapping at the end of the 64 KiB window.
Bytes at(std::uint32_t offset, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(pc::video_window()[(offset + i) % 65536]);
    return out;
}

// Offset at 320 bytes a row. A column past 319 simply runs on into the next row: 40 bytes from
// pixel(300, 10), offset 3500, end at 3539, which is column 19 of row 11.
std::uint32_t pixel(int x, int y) {
    return std::uint32_t(320 * y + x);
}

class PadTable : public testing::Test {
  protected:
    void SetUp() override { set_video_mode(pc::kMode320x200x256); }
    void TearDown() override { pads_free_all(); }

    // Sees only nonzero bytes, so it proves that nothing was drawn only when the pictures have no
    // zero pixels.
    [[nodiscard]] static bool window_is_clear() {
        const std::uint8_t* w = pc::video_window();
        for (std::uint32_t i = 0; i < pc::kVideoWindowBytes; ++i) {
            if (w[i] != 0) return false;
        }
        return true;
    }

    // As a member it is built before SetUp sets the mode and destroyed after TearDown has freed
    // the pads.
    pc::sim::Machine machine_;
};

TEST_F(PadTable, OnlyDrumChannelTogglesOfRegisteredNotesDrawAndTheyAlternate) {
    pad_register(36, picture(4, 1), picture(4, 2), 2, 2, 10, 5);
    // An array on the stack, which must never be released: the table has to refuse notes 26 and 88
    // and not keep the pointers.
    Picture unused[4] = {7, 7, 7, 7};
    pad_register(26, unused, unused, 2, 2, 0, 0);  // outside the table
    pad_register(88, unused, unused, 2, 2, 0, 0);
    const struct {
        int channel, note;
    } ignored[] = {{8, 36}, {10, 36}, {0, 36}, {9, 35}, {9, 26}, {9, 88}, {9, -1}};
    // The neighbours of the drum channel, an unregistered note, and notes just below, just above
    // and far outside the table's range.
    for (const auto& t : ignored) pad_toggle(t.channel, t.note);
    EXPECT_TRUE(window_is_clear());

    // The first toggle after registering shows picture A, not B.
    for (std::uint8_t shown : {1, 2, 1}) {
        pad_toggle(9, 36);
        EXPECT_EQ(at(pixel(10, 5), 2), Bytes(2, shown));
        EXPECT_EQ(at(pixel(10, 6), 2), Bytes(2, shown));
    }
    // The pixels just right of and just below the 2 x 2 pad stay untouched.
    EXPECT_EQ(at(pixel(12, 5), 1), Bytes{0});
    EXPECT_EQ(at(pixel(10, 7), 1), Bytes{0});
}

TEST_F(PadTable, RegisteringAgainReplacesPicturesAndPlaceButKeepsWhichIsShown) {
    Picture* old_a = picture(1, 1);
    Picture* old_b = picture(1, 2);
    pad_register(40, old_a, old_b, 1, 1, 0, 0);
    pad_toggle(9, 40);  // picture A shown
    pad_register(40, picture(1, 3), picture(1, 4), 1, 1, 5, 0);
    // Replacing the pair does not release it, so the test frees the old pictures itself.
    std::free(old_a);
    std::free(old_b);
    pad_toggle(9, 40);
    // Picture A was showing before the replacement, so this toggle shows the new B, 4, and not the
    // new A, 3. The old pad's pixel at column 0 is not erased.
    EXPECT_EQ(at(pixel(5, 0), 1), Bytes{4});
    EXPECT_EQ(at(pixel(0, 0), 1), Bytes{1});
}

TEST_F(PadTable, HigherNoteEndsOnTopAfterDrawAllAndEachToggleBringsItsPadUp) {
    // Note 41 is registered first, so it ends on top only if drawing goes by note and not by order
    // of registration.
    pad_register(41, picture(9, 0x41), picture(9, 0x51), 3, 3, 1, 1);
    pad_register(40, picture(9, 0x40), picture(9, 0x50), 3, 3, 0, 0);
    pads_draw_all();
    EXPECT_EQ(at(pixel(0, 0), 3), (Bytes{0x40, 0x40, 0x40}));
    EXPECT_EQ(at(pixel(0, 1), 4), (Bytes{0x40, 0x41, 0x41, 0x41}));
    pad_toggle(9, 40);
    // The pads overlap in columns 1 and 2 of this row. Toggling 40 covers them with 0x50, and only
    // column 3 still shows note 41.
    EXPECT_EQ(at(pixel(0, 1), 4), (Bytes{0x50, 0x50, 0x50, 0x41}));
    EXPECT_EQ(at(pixel(0, 2), 4), (Bytes{0x50, 0x50, 0x50, 0x41}));
}

TEST_F(PadTable, PadsBeyondTheEdgesContinueOnTheNextRowAndWrapInsideTheWindow) {
    // 40 wide at column 300 of row 10: each row's last 20 bytes start the next screen row.
    pad_register(50, picture(80, 0, 1), picture(80, 0), 40, 2, 300, 10);
    // At row 204, column 250 the first row crosses offset 65536 and goes on at offset 0.
    pad_register(51, picture(20, 100, 1), picture(20, 0), 10, 2, 250, 204);
    // A negative row lies below offset 65536 too.
    pad_register(52, picture(2, 200, 1), picture(2, 0), 2, 1, 5, -1);
    pads_draw_all();

    Bytes row0(40), row1(40);
    for (int i = 0; i < 40; ++i) row0[i] = std::uint8_t(i), row1[i] = std::uint8_t(40 + i);
    EXPECT_EQ(at(pixel(300, 10), 40), row0);
    EXPECT_EQ(at(pixel(300, 11), 40), row1);
    // 320 * 204 + 250 = 65530, so six bytes fit before the end and the other four land at offsets
    // 0 to 3.
    EXPECT_EQ(at(65530, 10), (Bytes{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
    EXPECT_EQ(at(0, 4), (Bytes{106, 107, 108, 109}));
    EXPECT_EQ(at((65530 + 320) % 65536, 10),
              (Bytes{110, 111, 112, 113, 114, 115, 116, 117, 118, 119}));
    // Row -1, column 5 is offset -315, which wraps to 65221.
    EXPECT_EQ(at(65536 - 320 + 5, 2), (Bytes{200, 201}));
}

TEST_F(PadTable, PicturesAreFetchedForNotesInRangeOnlyAndReleasedOnce) {
    Picture* a = picture(1, 1);
    Picture* b = picture(1, 2);
    pad_register(60, a, b, 1, 1, 0, 0);
    // Not null to begin with, so the nulls below must have been written by the call for the empty
    // note 61.
    Picture* got_a = a;
    Picture* got_b = b;
    pad_pictures(61, &got_a, &got_b);
    EXPECT_EQ(got_a, nullptr);
    EXPECT_EQ(got_b, nullptr);
    pad_pictures(60, &got_a, &got_b);
    EXPECT_EQ(got_a, a);
    EXPECT_EQ(got_b, b);
    Picture sentinel = 0;
    // For notes outside the table the call must leave both pointers as they were, unlike for an
    // empty note within it.
    got_a = got_b = &sentinel;
    pad_pictures(26, &got_a, &got_b);
    pad_pictures(88, &got_a, &got_b);
    EXPECT_EQ(got_a, &sentinel);
    EXPECT_EQ(got_b, &sentinel);

    pads_free_all();
    pads_free_all();  // releases nothing twice
    pad_pictures(60, &got_a, &got_b);
    EXPECT_EQ(got_a, nullptr);
    pads_draw_all();
    EXPECT_TRUE(window_is_clear());
}

}  // namespace
