// The demo band as a song shows it: every drum note has a pad of its own, which moves when the
// note is struck and comes back to rest after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media.h"
#include "support.h"
#include "tests/support/temp_dir.h"

namespace render_test {
namespace {

constexpr int kFirstNote = 27, kLastNote = 87;
constexpr double kSpacingS = 0.5;  // between two hits; each is held a quarter of a second
constexpr double kFirstHitS = 0.5;

struct Box {
    int x, y, w, h;
    [[nodiscard]] bool holds(int px, int py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    [[nodiscard]] bool overlaps(const Box& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// The pads of the demo's layout by note, each the size of the drawing its resting picture was
// made from.
std::map<int, Box> demo_pads() {
    std::ifstream layout(demo_dir() / "default.stg");
    std::map<int, Box> pads;
    std::string rest, struck;
    int channel = 0, note = 0, x = 0, y = 0;
    for (std::string word; layout >> word;) {
        if (word.starts_with(":")) continue;
        rest = word;
        if (!(layout >> struck >> channel >> note >> x >> y)) break;
        EXPECT_EQ(channel, 10) << rest;
        EXPECT_EQ(pads.count(note), 0u) << "note " << note << " has two pads";
        const Picture drawing =
            read_png(demo_dir() / "drawings" / (fs::path(rest).stem().string() + ".png"));
        pads[note] = {x, y, drawing.width, drawing.height};
    }
    return pads;
}

// The demo folder goes whole to the install, the package and the page: it holds the pictures
// the layout names and no others, such as those of an earlier build's band.
TEST(DemoBand, ItsFolderHoldsOnlyThePicturesTheLayoutNames) {
    std::ifstream layout(demo_dir() / "default.stg");
    std::set<std::string> named;
    for (std::string word; layout >> word;)
        if (word.ends_with(".rix") || word.ends_with(".lbm"))
            named.insert(word.starts_with(':') ? word.substr(1) : word);
    std::set<std::string> present;
    for (const fs::directory_entry& e : fs::directory_iterator(demo_dir()))
        if (e.path().extension() == ".rix" || e.path().extension() == ".lbm")
            present.insert(e.path().filename().string());
    EXPECT_EQ(present, named);
}

double first_timer_raise_s(const fs::path& trace) {
    for (const TraceLine& l : read_trace(trace))
        if (l.word == "timer" && l.args == std::vector<std::string>{"9944"}) return l.us / 1e6;
    ADD_FAILURE() << "the clock never started";
    return 0;
}

std::string at(double seconds, const fs::path& file) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f:", seconds);
    return text + file.string();
}

TEST(DemoBand, EveryDrumNoteHasAPadOfItsOwnOnTheScreen) {
    const std::map<int, Box> pads = demo_pads();
    for (int note = kFirstNote; note <= kLastNote; ++note) {
        SCOPED_TRACE("note " + std::to_string(note));
        ASSERT_EQ(pads.count(note), 1u);
        const Box& b = pads.at(note);
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= 320 && b.y + b.h <= 200);
        for (const auto& [other, o] : pads) {
            if (other <= note) continue;
            EXPECT_FALSE(b.overlaps(o)) << "overlaps the pad of " << other;
        }
    }
}

// A song striking every note in turn: the band loads without a word, each note's strike changes
// the stage in that note's pad alone and clearly, and its release puts the stage back exactly.
TEST(DemoBand, EachStrikeChangesItsOwnPadAndItsReleaseRestoresTheStage) {
    const std::map<int, Box> pads = demo_pads();
    const test_support::TempDir dir;
    std::vector<DrumHit> hits;
    for (int note = kFirstNote; note <= kLastNote; ++note)
        hits.push_back({kFirstHitS + (note - kFirstNote) * kSpacingS, note});
    const fs::path song = dir.path() / "every-note.mid";
    write_drum_song(song, hits, hits.back().at_s + 1);

    const fs::path trace = dir.path() / "trace.txt";
    const Result traced = run_render({"--trace", trace.string(), song.string()}, demo_dir());
    ASSERT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.err, "");
    const double start = first_timer_raise_s(trace);

    std::vector<std::string> args = {"--raw", "--snapshot",
                                     at(start + 0.25, dir.path() / "rest.png")};
    for (const DrumHit& hit : hits) {
        const std::string n = std::to_string(hit.note);
        args.insert(args.end(),
                    {"--snapshot", at(start + hit.at_s + 0.125, dir.path() / (n + "b.png")),
                     "--snapshot", at(start + hit.at_s + 0.375, dir.path() / (n + "a.png"))});
    }
    args.push_back(song.string());
    const Result shown = run_render(args, demo_dir());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");

    const Picture rest = read_png(dir.path() / "rest.png");
    ASSERT_EQ(rest.width, 320);
    ASSERT_EQ(rest.height, 200);
    for (const DrumHit& hit : hits) {
        SCOPED_TRACE("note " + std::to_string(hit.note));
        ASSERT_EQ(pads.count(hit.note), 1u);
        const Box& pad = pads.at(hit.note);
        const std::string n = std::to_string(hit.note);
        const Picture struck = read_png(dir.path() / (n + "b.png"));
        const Picture released = read_png(dir.path() / (n + "a.png"));
        int changed = 0, astray = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool differs = !std::equal(rest.at(x, y), rest.at(x, y) + 3, struck.at(x, y));
                if (differs && pad.holds(x, y)) ++changed;
                if (differs && !pad.holds(x, y)) ++astray;
            }
        EXPECT_EQ(astray, 0) << "pixels changed outside the pad";
        // A change a viewer sees: a good part of the pad, not a few stray pixels.
        EXPECT_GE(changed, pad.w * pad.h / 6) << "of " << pad.w * pad.h;
        EXPECT_TRUE(released.rgb == rest.rgb) << "the stage did not come back to rest";
    }
}

}  // namespace
}  // namespace render_test
