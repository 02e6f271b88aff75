// Transparency (--alpha): every output that can carry it is opaque exactly over the band's pads
// (the layout's rectangles) and transparent elsewhere, before a hit and after it, decoded back
// with the FFmpeg libraries; the others refuse it in one line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "media.h"
#include "support.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

// The VGA's picture rate: a 25.175 MHz pixel clock over 800 pixels by 449 lines, blanking
// included, is about 70.09 frames a second.
constexpr double kVgaRate = 25'175'000.0 / (800 * 449);
constexpr int kNote = 38;

// Whether a pad of the test band covers the VGA pixel.
bool covered(int sx, int sy) {
    // The rectangles are half open: the pixel at pad_x + kPadSize is already outside.
    for (int note = 27; note <= 87; ++note)
        if (sx >= TestBand::pad_x(note) && sx < TestBand::pad_x(note) + TestBand::kPadSize &&
            sy >= TestBand::pad_y(note) && sy < TestBand::pad_y(note) + TestBand::kPadSize)
            return true;
    return false;
}

// Counts the pixels whose transparency is not the pads', and checks the struck pad's colour.
// A lossy encoder may soften the edges: `edge` output pixels beside a pad's border are not
// looked at.
void expect_pads_opaque(const Picture& p, bool struck, int edge) {
    // A picture read without transparency has an empty alpha list and stops here, before the loops
    // index it. The assertion leaves only this function; the calling test goes on.
    ASSERT_EQ(p.alpha.size(), static_cast<std::size_t>(p.width) * p.height);
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto vga = [&](int fx, int fy) {
                // Maps the centre of an output pixel to a VGA pixel in whole numbers. At a width
                // of 640, fx = 5 gives 11 * 320 / 1280 = 2.
                return covered((2 * fx + 1) * 320 / (2 * p.width),
                               (2 * fy + 1) * 200 / (2 * p.height));
            };
            const bool pad = vga(x, y);
            // A pixel is skipped when the one `edge` away to the left, right, above or below falls
            // on the other side of a border. The positions are clamped to the picture, so its own
            // rim is not taken for a border.
            if (edge > 0 && (pad != vga(std::max(0, x - edge), y) ||
                             pad != vga(std::min(p.width - 1, x + edge), y) ||
                             pad != vga(x, std::max(0, y - edge)) ||
                             pad != vga(x, std::min(p.height - 1, y + edge))))
                continue;
            const int a = p.alpha[static_cast<std::size_t>(y) * p.width + x];
            // Alpha may be off by up to 5 from fully opaque or fully clear. The count goes up for
            // each wrong pixel, but only the first three are printed, so a wholly wrong picture
            // does not flood the output.
            if ((pad ? a < 250 : a > 5) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " has alpha " << a;
        }
    EXPECT_EQ(wrong, 0);
    // Looks 8 VGA pixels in from the pad's corner, which is 16 output pixels at a width of 640.
    // c[0] is red and c[1] green.
    const std::uint8_t* c = p.at((TestBand::pad_x(kNote) + 8) * p.width / 320,
                                 (TestBand::pad_y(kNote) + 8) * p.height / 200);
    EXPECT_GT(c[struck ? 1 : 0], 200) << (struck ? "picture B, green" : "picture A, red");
    EXPECT_LT(c[struck ? 0 : 1], 60);
}

// The members are set in this order: song needs the band's folder, and the constructor writes the
// song there, so it exists before run is called.
struct AlphaRun {
    TestBand band;
    fs::path song = band.dir() / "hit.mid";
    double note_on = 0;  // seconds
    Result run(std::vector<std::string> args) {
        args.insert(args.end(), {"--alpha", "--scale=2", "--until", "1.6", "--trace",
                                 (band.dir() / "t.txt").string(), song.string()});
        const Result r = run_render(args, band.dir());
        // The moment of the hit is taken from the program's own trace, in microseconds, and not
        // from the song's 1.0 s. If no line matches, note_on keeps its earlier value; with several
        // matches the last one counts.
        for (const TraceLine& l : read_trace(band.dir() / "t.txt"))
            if (l.word == "um" && l.args == std::vector<std::string>{"16", "99"})
                note_on = l.us / 1e6;
        return r;
    }
    AlphaRun() { write_drum_song(song, {1.0}, kNote, 2); }
};

TEST(RenderAlpha, VideosAreOpaqueExactlyOverThePads) {
    AlphaRun a;
    // Only VP9 gets an edge. The other two are compared right up to the borders.
    const struct {
        std::string file, codec;
        int edge;
    } cases[] = {
        {"v.mov", "prores", 0},
        {"v.mkv", "ffv1", 0},
        {"v.webm", "vp9", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path video = a.band.dir() / c.file;
        const Result r = a.run({"-o", video.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // The first frame that starts at or after the hit. A hit at 1.1 s is 77.09 frames in, so
        // frame 78 must show it and frame 77 must not.
        const auto struck = static_cast<std::int64_t>(std::ceil(a.note_on * kVgaRate));
        // Keeping just the two frames around the hit avoids holding the whole video as pictures.
        const Media m =
            decode_media(video, [&](std::int64_t k) { return k == struck - 1 || k == struck; });
        EXPECT_EQ(m.video_codec, c.codec);
        ASSERT_EQ(m.kept.size(), 2u);
        expect_pads_opaque(m.kept[0].second, false, c.edge);
        expect_pads_opaque(m.kept[1].second, true, c.edge);
    }
}

TEST(RenderAlpha, FramesAndSnapshotsAreRgbaPngs) {
    AlphaRun a;
    const fs::path frames = a.band.dir() / "f";
    const Result r = a.run({"-o", (frames / "%03d.png").string(), "--snapshot",
                            "0.5:" + (a.band.dir() / "rest.png").string(), "--snapshot",
                            "1.12:" + (a.band.dir() / "hit.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The same frame index as in the video test is used here as the file number, so the sequence
    // has to start at 000.
    const auto struck = static_cast<int>(std::ceil(a.note_on * kVgaRate));
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", struck - 1);
    expect_pads_opaque(read_png(frames / name), false, 0);
    std::snprintf(name, sizeof name, "%03d.png", struck);
    expect_pads_opaque(read_png(frames / name), true, 0);
    expect_pads_opaque(read_png(a.band.dir() / "rest.png"), false, 0);
    expect_pads_opaque(read_png(a.band.dir() / "hit.png"), true, 0);
}

TEST(RenderAlpha, OutputsThatCannotBeTransparentRefuseIt) {
    // The --quality case has no transparency problem of its own: it checks that the advice still
    // fits when --alpha goes with a .mov. The --yuv444 case is a clash between two options on a
    // format that could carry alpha.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"-o", "v.mp4"}, "--alpha: an .mp4 video (H.264) cannot be transparent; use .mov"},
        {{"--snapshot", "1:s.jpg"}, "--alpha: a JPEG snapshot cannot be transparent; use .png"},
        {{"-o", "s.wav"}, "--alpha is for pictures: a video, a frame sequence or snapshots"},
        {{"-o", "v.mov", "--quality=10"}, "--quality is for H.264 and VP9 video"},
        {{"-o", "v.webm", "--yuv444"}, "--alpha and --yuv444 cannot both be given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = c.args;
        // This test writes no song.mid; the refusal is expected to be about the options alone.
        args.insert(args.end(), {"--alpha", "song.mid"});
        const Result r = run_render(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("padstage-render: " + c.says));
        // The count of line ends proves that nothing else was printed, such as a second error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "one line and the hint";
    }
}

}  // namespace
}  // namespace render_test
