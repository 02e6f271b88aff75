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

using band::Fixture;
using band::Rect;
using band::Stand;

// One row of the kit. `name` is the stem of the pad's file names, so it must be unique or one
// pad's pictures overwrite another's. `box` is in screen coordinates and serves three ends: where
// the pad is drawn, what its pictures cover and the corner written to the list.
struct Pad {
    int note;
    const char* name;
    band::Drawing draw;
    Rect box;
    const char* extension;  // the picture format: RIX3 for drums, PBM for metal and the rest
    std::optional<Stand> stand;
};

// The y where stands that reach the stage floor put their feet; stands with a smaller foot y end
// higher up, behind other parts of the kit.
constexpr double kFloor = 190;
// These endings appear only in band.txt. The files this program writes itself end in .svg, with
// the same stem.
constexpr const char* kRix = ".rix";
constexpr const char* kPbm = ".lbm";

// The kit as the audience sees it: Latin drums on the left, the drum kit in the middle with its
// hi-hats on the right, the hand percussion on a table in front and hanging from a rack.
const std::vector<Pad> kKit = {
    // Latin drums
    {65, "timbale65", band::timbale, {2, 2, 30, 28}, kRix, Stand{17, 20, 30, kFloor, true}},
    {66, "timbale66", band::timbale, {33, 2, 35, 30}, kRix, Stand{50, 20, 30, kFloor, true}},
    {61, "bongo61", band::bongo, {2, 34, 32, 26}, kRix, Stand{18, 54, 34, 120, false}},
    {60, "bongo60", band::bongo, {35, 36, 28, 24}, kRix, Stand{49, 54, 34, 120, false}},
    {62, "conga62", band::conga_muted, {0, 64, 23, 64}, kRix, std::nullopt},
    {63, "conga63", band::conga_open, {23, 64, 23, 64}, kRix, std::nullopt},
    {64, "conga64", band::conga_open, {46, 62, 23, 66}, kRix, std::nullopt},
    {86, "surdo86", band::surdo_muted, {0, 130, 34, 42}, kRix, std::nullopt},
    {87, "surdo87", band::surdo_open, {34, 130, 35, 42}, kRix, std::nullopt},
    {78, "cuica78", band::cuica_muted, {0, 174, 33, 24}, kRix, std::nullopt},
    {79, "cuica79", band::cuica_open, {34, 174, 34, 24}, kRix, std::nullopt},
    // Cymbals
    {57, "crash57", band::crash, {72, 0, 50, 26}, kPbm, Stand{97, 20, 92, kFloor, true}},
    {52, "china52", band::china, {123, 0, 44, 22}, kPbm, Stand{145, 14, 140, 92, false}},
    {55, "splash55", band::splash, {168, 0, 30, 18}, kPbm, Stand{183, 10, 180, 92, false}},
    {49, "crash49", band::crash, {199, 0, 50, 26}, kPbm, Stand{224, 20, 230, kFloor, true}},
    {51, "ride51", band::ride, {72, 28, 56, 24}, kPbm, Stand{100, 44, 84, kFloor, true}},
    {53, "bell53", band::ride_bell, {172, 20, 26, 22}, kPbm, Stand{185, 34, 185, 92, false}},
    {59, "ride59", band::ride, {199, 28, 52, 24}, kPbm, Stand{225, 44, 240, kFloor, true}},
    {56, "cowbell56", band::cowbell, {129, 24, 18, 26}, kPbm, Stand{135, 40, 140, 92, false}},
    {54, "tamb54", band::tambourine, {147, 22, 24, 30}, kPbm, Stand{159, 44, 160, 92, false}},
    // Drums
    {47, "tom47", band::tom, {72, 56, 34, 34}, kRix, Stand{88, 80, 106, 110, false}},
    {50, "tom50", band::tom, {106, 52, 36, 38}, kRix, Stand{124, 80, 130, 100, false}},
    {48, "tom48", band::tom, {144, 52, 36, 38}, kRix, Stand{162, 80, 180, 100, false}},
    {45, "tom45", band::tom, {182, 56, 34, 34}, kRix, Stand{198, 80, 190, 110, false}},
    {43, "floor43", band::floor_tom, {72, 92, 34, 42}, kRix, std::nullopt},
    {41, "floor41", band::floor_tom, {70, 136, 38, 48}, kRix, std::nullopt},
    {35, "kick35", band::kick, {108, 92, 48, 50}, kRix, std::nullopt},
    {36, "kick36", band::kick, {156, 92, 48, 50}, kRix, std::nullopt},
    {38, "snare38", band::snare, {208, 94, 40, 32}, kRix, Stand{225, 112, 225, kFloor, true}},
    {37, "stick37", band::side_stick, {208, 128, 40, 24}, kRix, std::nullopt},
    // Hi-hats and electronic pads
    {46, "xhat46", band::hihat_open, {261, 0, 52, 34}, kPbm, Stand{286, 20, 286, kFloor, true}},
    {42, "hihat42", band::hihat_closed, {261, 36, 52, 30}, kPbm, Stand{286, 54, 286, kFloor, true}},
    {40, "esnare40", band::electric_snare, {254, 68, 33, 26}, kPbm, std::nullopt},
    {39, "clap39", band::hand_clap, {287, 68, 33, 26}, kPbm, std::nullopt},
    {27, "highq27", band::high_q, {256, 98, 16, 14}, kPbm, std::nullopt},
    {28, "slap28", band::slap, {272, 98, 16, 14}, kPbm, std::nullopt},
    {29, "push29", band::scratch_push, {288, 98, 16, 14}, kPbm, std::nullopt},
    {30, "pull30", band::scratch_pull, {304, 98, 16, 14}, kPbm, std::nullopt},
    {31, "sticks31", band::sticks, {256, 112, 16, 14}, kPbm, std::nullopt},
    {32, "square32", band::square_click, {272, 112, 16, 14}, kPbm, std::nullopt},
    {33, "click33", band::metronome_click, {288, 112, 16, 14}, kPbm, std::nullopt},
    {34, "bell34", band::metronome_bell, {304, 112, 16, 14}, kPbm, std::nullopt},
    {44, "pedal44", band::hihat_pedal, {250, 180, 46, 18}, kPbm, std::nullopt},
    // Hand percussion on the table
    {73, "guiro73", band::guiro_short, {110, 149, 30, 16}, kPbm, std::nullopt},
    {74, "guiro74", band::guiro_long, {140, 149, 34, 16}, kPbm, std::nullopt},
    {75, "claves75", band::claves, {174, 150, 32, 15}, kPbm, std::nullopt},
    {76, "block76", band::wood_block, {108, 166, 22, 16}, kPbm, std::nullopt},
    {77, "block77", band::wood_block, {130, 165, 28, 17}, kPbm, std::nullopt},
    {71, "whistle71", band::whistle_short, {158, 166, 24, 16}, kPbm, std::nullopt},
    {72, "whistle72", band::whistle_long, {182, 166, 28, 16}, kPbm, std::nullopt},
    {69, "cabasa69", band::cabasa, {108, 182, 16, 16}, kPbm, std::nullopt},
    {70, "maracas70", band::maracas, {124, 182, 16, 16}, kPbm, std::nullopt},
    {82, "shaker82", band::shaker, {140, 183, 28, 15}, kPbm, std::nullopt},
    {85, "castanet85", band::castanets, {168, 183, 20, 15}, kPbm, std::nullopt},
    {58, "vibra58", band::vibraslap, {188, 182, 26, 16}, kPbm, std::nullopt},
    // Hanging from the racks
    {67, "agogo67", band::agogo, {254, 131, 14, 22}, kPbm, std::nullopt},
    {68, "agogo68", band::agogo, {268, 131, 17, 24}, kPbm, std::nullopt},
    {80, "triangle80", band::triangle_muted, {285, 131, 17, 22}, kPbm, std::nullopt},
    {81, "triangle81", band::triangle_open, {302, 131, 18, 24}, kPbm, std::nullopt},
    {83, "jingle83", band::jingle_bells, {262, 157, 22, 21}, kPbm, std::nullopt},
    {84, "belltree84", band::bell_tree, {298, 157, 18, 28}, kPbm, std::nullopt},
};

// The boxes here are matched by hand to those in kKit. The pad frame starts 2 left of and 2 above
// the first small pad at (256, 98), and each bar is 2 high, so what hangs from it starts at its
// lower edge: the bar at y 129 carries boxes at y 131. Move a group of pads and its fixture has to
// follow.
const std::vector<Fixture> kFixtures = {
    {Fixture::Kind::pad_frame, {254, 96, 66, 32}},
    {Fixture::Kind::table, {102, 148, 114, 52}},
    {Fixture::Kind::bar, {252, 129, 68, 2}},
    {Fixture::Kind::bar, {260, 155, 60, 2}},
};

// The area of the background and of both previews. check_layout compares the pads' boxes only with
// each other, so keeping them within this area is up to whoever edits kKit.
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

// The empty list declares no options of the program's own, which is why main passes a callback for
// options that does nothing.
const command_line::Reader kReader({"demo-band", kHelp}, {});

// Writes a whole file, replacing one of that name, or ends the program with status 1. Files saved
// earlier in the run stay where they are.
void save(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as "\n" on every platform, so the output is the same
    // everywhere.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // One test after the flush covers every failure: a file that did not open, a write that failed
    // and buffered text that could not be put out all leave the stream in a failed state.
    if (!out.flush()) {
        std::cerr << "demo-band: " << pc::shown_text(path) << ": cannot be written\n";
        std::exit(1);
    }
}

// Collects the stands in kKit's order, which is also the order they are painted in, so a later
// pad's stand crosses over an earlier one. Pads without a stand add nothing.
std::vector<Stand> stands() {
    std::vector<Stand> all;
    for (const Pad& pad : kKit)
        if (pad.stand) all.push_back(*pad.stand);
    return all;
}

// The pad is drawn at its place on the stage, not moved to the origin. Handing the same box to
// document() is what ties the picture to that part of the stage, so both calls must use one box.
std::string picture_svg(const Pad& pad, bool struck) {
    band::Svg svg;
    pad.draw(svg, pad.box, struck);
    return svg.document(pad.box);
}

// The stage has to come first, since later shapes cover earlier ones. All pads are then drawn in
// one state, either all at rest or all struck.
std::string scene(bool struck) {
    band::Svg svg;
    band::draw_stage(svg, stands(), kFixtures);
    for (const Pad& pad : kKit) pad.draw(svg, pad.box, struck);
    return svg.document(kScreen);
}

// Compares each pair of pads once, as `j` starts after `i`: three pads give 0-1, 0-2 and 1-2. It
// goes on after a clash so that one run reports them all. Boxes that merely touch must not count
// as overlapping, or the kit would fail: conga62 ends at x 23, where conga63 begins.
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
    // A status from the reader means the run is over, and main returns it before anything is
    // drawn. Otherwise `folders` holds one or two names.
    if (const std::optional<int> status = kReader.read(
            argc, argv, [](int, const char*) {},
            [&](std::span<char* const> operands) {
                if (operands.empty()) throw command_line::Refusal("no output folder given");
                if (operands.size() > 2) throw command_line::Refusal("more than two folders given");
                folders.assign(operands.begin(), operands.end());
            }))
        return *status;
    // Checked before the first save, so a faulty layout leaves the folders untouched.
    if (!check_layout()) return 1;
    // Indexing the first folder relies on the operand callback having refused an empty list.
    const std::string dir = folders[0] + "/";
    band::Svg stage;
    // The background has the stands and fixtures but no pads, since those come from their own
    // pictures.
    band::draw_stage(stage, stands(), kFixtures);
    save(dir + "stage.svg", stage.document(kScreen));
    // The list names the background as stage.lbm although stage.svg is what gets saved: it refers
    // to the pictures in their final format, not to the drawings.
    std::string list =
        "# The demo band: note, resting and struck pictures, top-left corner.\n"
        "background stage.lbm\n";
    // Each pad gives two files and one line. For the first row these are timbale65a.svg at rest,
    // timbale65b.svg struck, and the line "65 timbale65a.rix timbale65b.rix 2 2".
    for (const Pad& pad : kKit) {
        const std::string rest = std::string(pad.name) + "a";
        const std::string hit = std::string(pad.name) + "b";
        save(dir + rest + ".svg", picture_svg(pad, false));
        save(dir + hit + ".svg", picture_svg(pad, true));
        list += band::fmt("%d %s%s %s%s %d %d\n", pad.note, rest.c_str(), pad.extension,
                          hit.c_str(), pad.extension, pad.box.x, pad.box.y);
    }
    // Saved after the pictures. As save() ends the program on failure, a run writes the list only
    // when every drawing it refers to has been written.
    save(dir + "band.txt", list);
    // The previews are for looking at only; band.txt does not mention them.
    if (folders.size() == 2) {
        const std::string preview = folders[1] + "/";
        save(preview + "kit-resting.svg", scene(false));
        save(preview + "kit-struck.svg", scene(true));
    }
    return 0;
}
