// demo-band: draws the demo band as SVG files, one background and two pictures a pad, and writes
// the pad list that padstage-pic makes the band from.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line/reader.h"
#include "command_line/refusal.h"
#include "drums.h"
#include "pc/console.h"
#include "stage.h"

namespace {

using band::Kind;
using band::Rect;

// One row of the kit table. `name` is the stem of the pad's file names, to which main adds "a" for
// the resting picture and "b" for the struck one, so names must be unique. `box` is in screen
// coordinates and serves as drawing area, picture frame and position in the pad list.
struct Pad {
    int note;
    const char* name;
    Kind kind;
    Rect box;
    const char* extension;  // the picture format: RIX3 for drums, PBM for metal and the rest
    band::Stand stand;
};

constexpr double kFloor = 190;

// The kit as the audience sees it: hi-hats on the right, floor toms and ride on the left.
const std::vector<Pad> kKit = {
    {57, "crash57", Kind::crash, {4, 10, 63, 32}, ".lbm", {35, 27, 35, kFloor, true}},
    {52, "china52", Kind::china, {70, 2, 57, 30}, ".lbm", {98, 18, 92, kFloor, true}},
    {55, "splash55", Kind::splash, {134, 0, 41, 24}, ".lbm", {154, 13, 150, 120, false}},
    {56, "bell56", Kind::cowbell, {148, 28, 27, 30}, ".lbm", {160, 40, 160, 120, false}},
    {49, "crash49", Kind::crash, {182, 6, 63, 32}, ".lbm", {213, 23, 222, kFloor, true}},
    {46, "xhat46", Kind::hihat_open, {252, 2, 63, 40}, ".lbm", {283, 26, 262, kFloor, true}},
    {51, "ride51", Kind::ride, {0, 46, 71, 36}, ".lbm", {35, 64, 18, kFloor, true}},
    {59, "ride59", Kind::ride, {249, 46, 71, 34}, ".lbm", {284, 64, 312, kFloor, true}},
    {54, "tamb54", Kind::tambourine, {212, 42, 33, 40}, ".lbm", {228, 78, 222, 120, false}},
    {50, "tom50", Kind::tom, {104, 60, 47, 46}, ".rix", {125, 90, 140, 130, false}},
    {48, "tom48", Kind::tom, {154, 60, 47, 46}, ".rix", {175, 90, 180, 130, false}},
    {47, "tom47", Kind::tom, {52, 84, 46, 44}, ".rix", {72, 112, 104, 140, false}},
    {45, "tom45", Kind::tom, {222, 84, 46, 44}, ".rix", {242, 112, 214, 140, false}},
    {42, "hihat42", Kind::hihat_closed, {270, 82, 49, 34}, ".lbm", {294, 100, 294, 184, false}},
    {35, "kick35", Kind::kick, {98, 114, 61, 64}, ".rix", {128, 170, 128, 180, false}},
    {36, "kick36", Kind::kick, {161, 114, 61, 64}, ".rix", {191, 170, 191, 180, false}},
    {43, "floor43", Kind::floor_tom, {54, 130, 44, 54}, ".rix", {76, 150, 76, 150, false}},
    {41, "floor41", Kind::floor_tom, {1, 120, 51, 62}, ".rix", {28, 150, 28, 150, false}},
    {38, "snare38", Kind::snare, {224, 130, 46, 38}, ".rix", {243, 150, 243, kFloor, true}},
    {37, "stick37", Kind::side_stick, {226, 170, 43, 28}, ".rix", {242, 185, 242, 185, false}},
    {40, "esnare40", Kind::electric_pad, {272, 118, 47, 30}, ".lbm", {295, 133, 294, 150, false}},
    {39, "clap39", Kind::clap_pad, {272, 150, 47, 26}, ".lbm", {295, 163, 294, 170, false}},
    {44, "pedal44", Kind::hihat_pedal, {276, 178, 41, 20}, ".lbm", {294, 184, 294, 184, false}},
};

// The frame of the background and of both previews; the boxes in kKit are measured from its
// top-left corner.
const Rect kScreen{0, 0, 320, 200};

constexpr const char* kHelp =
    "Usage: demo-band OUTPUT_DIR [PREVIEW_DIR]\n"
    "Draws the demo band as SVG files in OUTPUT_DIR, a background and two pictures\n"
    "a pad, and writes the pad list (band.txt) that padstage-pic makes the band\n"
    "from. PREVIEW_DIR, when given, receives the whole kit at rest and with every\n"
    "pad struck. Both folders must exist; a name that begins with '-' is given\n"
    "after --.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

const command_line::Reader kReader({"demo-band", kHelp}, {});

// Writes the whole text or ends the program with status 1, so callers need no check. Files saved
// earlier in the run stay on disk.
void save(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as "\n" on each platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes buffered text out before the test, so a full disk shows up here. A failed
    // open is caught too, as the stream is then already in a failed state.
    if (!out.flush()) {
        std::cerr << "demo-band: " << pc::shown_text(path) << ": cannot be written\n";
        std::exit(1);
    }
}

std::vector<band::Stand> stands() {
    std::vector<band::Stand> all;
    for (const Pad& pad : kKit) all.push_back(pad.stand);
    return all;
}

// The instrument keeps its screen coordinates; handing pad.box to `document` instead of kScreen is
// what makes this a picture of one pad. The stage is not drawn, unlike in `scene`.
std::string picture_svg(const Pad& pad, bool struck) {
    band::Svg svg;
    band::draw_instrument(svg, pad.kind, pad.box, struck);
    return svg.document(pad.box);
}

std::string scene(bool struck) {
    band::Svg svg;
    band::draw_stage(svg, stands());
    // Drawn after the stage, in table order, so the instruments cover the stands behind them.
    for (const Pad& pad : kKit) band::draw_instrument(svg, pad.kind, pad.box, struck);
    return svg.document(kScreen);
}

// Compares each pair of boxes once, 253 pairs for the 23 pads, and goes on after a clash so that
// one run reports them all.
bool check_layout() {
    bool good = true;
    for (std::size_t i = 0; i < kKit.size(); ++i)
        for (std::size_t j = i + 1; j < kKit.size(); ++j)
            if (kKit[i].box.overlaps(kKit[j].box)) {
                std::cerr << "demo-band: " << kKit[i].name << " overlaps " << kKit[j].name << "\n";
                good = false;
            }
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> folders;
    if (const std::optional<int> status = kReader.read(
            argc, argv, [](int, const char*) {},
            [&](std::span<char* const> operands) {
                // The check that folders[0] in main relies on: an empty list is refused before the
                // names are copied.
                if (operands.empty()) throw command_line::Refusal("no output folder given");
                if (operands.size() > 2) throw command_line::Refusal("more than two folders given");
                folders.assign(operands.begin(), operands.end());
            }))
        return *status;
    // Comes before the first save, so a kit with overlapping pads writes no files.
    if (!check_layout()) return 1;
    const std::string dir = folders[0] + "/";
    band::Svg stage;
    band::draw_stage(stage, stands());
    save(dir + "stage.svg", stage.document(kScreen));
    // The list names .lbm and .rix pictures while this program writes .svg files with the same
    // stems, so a conversion has to come between the two.
    std::string list =
        "# The demo band: note, resting and struck pictures, top-left corner.\n"
        "background stage.lbm\n";
    for (const Pad& pad : kKit) {
        const std::string rest = std::string(pad.name) + "a";
        const std::string hit = std::string(pad.name) + "b";
        save(dir + rest + ".svg", picture_svg(pad, false));
        save(dir + hit + ".svg", picture_svg(pad, true));
        // The first row of kKit gives "57 crash57a.lbm crash57b.lbm 4 10".
        list += band::fmt("%d %s%s %s%s %d %d\n", pad.note, rest.c_str(), pad.extension,
                          hit.c_str(), pad.extension, pad.box.x, pad.box.y);
    }
    // Saved after the pictures. As `save` exits on failure, a new list is written only when all
    // the drawings it rests on were.
    save(dir + "band.txt", list);
    if (folders.size() == 2) {
        const std::string preview = folders[1] + "/";
        save(preview + "kit-resting.svg", scene(false));
        save(preview + "kit-struck.svg", scene(true));
    }
    return 0;
}
