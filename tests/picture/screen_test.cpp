/*
 * Shows backgrounds from a temporary data directory and compares the frame buffer, the DAC colours
 * and the error text with what each file should give. A RIX3 and a packed PBM must arrive pixel
 * for pixel, while faulty files must leave the screen and the colours as the mode set left them.
 * For that, show() records the DAC between setting the mode and showing the picture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/base/state.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "picture/picture.h"
#include "picture/screen.h"
#include "tests/picture/fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::chunk;
using fixtures::dac_bytes;
using fixtures::operator+;

// 320 x 200 pixels of one byte each.
constexpr std::size_t kScreenBytes = 64000;

Bytes frame() {
    return Bytes(screen_pointer(), screen_pointer() + kScreenBytes);
}

class Background : public testing::Test {
  protected:
    // Enters mode 13h and shows the named background from the data directory.
    void show(const std::string& name) {
        std::snprintf(background_name, sizeof background_name, "%s", name.c_str());
        set_video_mode(pc::kMode320x200x256);
        // Must come after the mode set and before the picture: taken later, it would hold whatever
        // the picture loaded and the comparison would prove nothing.
        default_dac_ = dac_bytes();
        show_background();
    }

    pc::sim::Machine machine_;
    fixtures::TempDir dir_;
    // Needs dir_'s path, so it stays declared after dir_.
    fixtures::ScopedDataDir padstage_{dir_.path().string()};
    Bytes default_dac_;
};

TEST_F(Background, Rix3FillsTheFrameBufferAndGivesItsPaletteUnchanged) {
    Bytes pixels(kScreenBytes);
    // The pattern repeats every 251 pixels, which does not divide the row length: pixel 0 is 0 but
    // pixel 320, just below it, is 2240 % 251 = 232. A picture shifted by a row would therefore
    // not match.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 % 251);
    const Bytes pal = fixtures::palette(1, 63);
    dir_.write("stage.rix", fixtures::rix3(320, 200, pal, pixels));

    show("stage.rix");
    EXPECT_EQ(pc::video_mode(), pc::kMode320x200x256);
    EXPECT_EQ(screen_pointer(), pc::video_window());
    EXPECT_EQ(frame(), pixels);
    EXPECT_EQ(dac_bytes(), pal);
    EXPECT_EQ(machine_.stderr_text(), "");
}

TEST_F(Background, PackedPbmUnpacksIntoTheFrameBufferWithItsPaletteScaled) {
    Bytes body;
    Bytes pixels;
    for (int row = 0; row < 200; ++row) {  // 128 literals, a run of 128, 64 literals
        Bytes literal(192);
        for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = std::uint8_t(row + i);
        // A control byte n up to 127 is followed by n + 1 literals, and one above 128 repeats the
        // next byte 257 - n times: 127 gives 128 literals, 0x81 a run of 257 - 129 = 128, and 63
        // gives 64 literals, together the 320 pixels of a row.
        body = body + Bytes{127} + Bytes(literal.begin(), literal.begin() + 128) +
               Bytes{0x81, std::uint8_t(row)} + Bytes{63} +
               Bytes(literal.begin() + 128, literal.end());
        pixels = pixels + Bytes(literal.begin(), literal.begin() + 128) +
                 Bytes(128, std::uint8_t(row)) + Bytes(literal.begin() + 128, literal.end());
    }
    const Bytes pal = fixtures::palette(4);
    dir_.write("stage.lbm", fixtures::form("PBM ", fixtures::bmhd(320, 200, 1) +
                                                       chunk("CMAP", pal) + chunk("BODY", body)));

    show("stage.lbm");
    EXPECT_EQ(frame(), pixels);
    // The file's 8-bit values lose their two low bits, so 255 becomes 63.
    EXPECT_EQ(dac_bytes(), fixtures::to_6bit(pal));
    EXPECT_EQ(machine_.stderr_text(), "");
}

TEST_F(Background, AFaultyBackgroundIsReportedAndLeavesTheScreenAsTheModeSetLeftIt) {
    const Bytes pal = fixtures::palette(1, 63);
    dir_.write("wide.rix", fixtures::rix3(640, 480, pal, Bytes(1000, 9)));
    // Has exactly the 64000 pixels of a full screen, so only a check of width and height can
    // refuse it.
    dir_.write("tall.rix", fixtures::rix3(200, 320, pal, Bytes(64000, 9)));
    dir_.write("back.lbm", fixtures::form("ILBM", fixtures::bmhd(320, 200, 0)));
    dir_.write("nobmhd.lbm", fixtures::form("PBM ", chunk("BODY", Bytes(64000, 9))));
    dir_.write("junk.gif", fixtures::text("GIF89a"));
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"", ": Is a directory\n"},  // the data directory itself
        {"missing.rix", "missing.rix: No such file or directory\n"},
        {"junk.gif", "junk.gif: No Rix format or ILBM format found\n"},
        {"wide.rix", "wide.rix: No 320x200 format\n"},
        {"tall.rix", "tall.rix: No 320x200 format\n"},
        {"back.lbm", "No DP II fileback.lbm: No 320x200 format\n"},
        {"nobmhd.lbm", "No good ILBM [BMHD]\nnobmhd.lbm: No 320x200 format\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = machine_.stderr_text().size();
        show(c.name);
        EXPECT_EQ(machine_.stderr_text().substr(before), c.message);
        EXPECT_EQ(frame(), Bytes(kScreenBytes, 0));
        EXPECT_EQ(dac_bytes(), default_dac_);
    }
}

}  // namespace
