/*
 * Makes the bands and songs the render tests feed to the programs of the build, runs those
 * programs as separate processes and reads back their traces. A test writes its input files first,
 * then passes their paths to run_render or run_program, which turn the band's folder and the
 * settings into a RunSetup. Where root's rights would spoil a test, as_ordinary_user prepares
 * copies and gives the command to start instead.
 */
#include "support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/demo-song/smf.h"

namespace render_test {
namespace {

constexpr auto kLongestRun = std::chrono::minutes(10);

// The band's palette: black, grey, red and green, the rest black.
test_support::Bytes band_palette() {
    test_support::Bytes palette(768, 0);
    // Palette entries run from 0 to 63: the grey's 20 shows as the 81 of kBackground, and 63 as
    // 255.
    const std::uint8_t colours[4][3] = {{0, 0, 0}, {20, 20, 20}, {63, 0, 0}, {0, 63, 0}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = colours[i][c];
    return palette;
}

std::vector<std::uint8_t> plain(int width, int height, std::uint8_t index) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index);
}

}  // namespace

TestBand::TestBand() {
    write_picture("stage.rix", 320, 200, plain(320, 200, 1));
    write_picture("a.rix", kPadSize, kPadSize, plain(kPadSize, kPadSize, 2));
    write_picture("b.rix", kPadSize, kPadSize, plain(kPadSize, kPadSize, 3));
    std::ofstream layout(dir() / "default.stg");
    layout << ":stage.rix\n";
    // Sixteen pads a row, 20 pixels apart: note 42 is at x = 304 and ends right at the stage's
    // edge of 320, and note 43 starts the next row at (4, 24).
    for (int note = 27; note <= 87; ++note)
        layout << "a.rix b.rix 10 " << note << ' ' << pad_x(note) << ' ' << pad_y(note) << '\n';
}

void TestBand::write_picture(const std::string& name, int width, int height,
                             const std::vector<std::uint8_t>& pixels) const {
    dir_.write(name,
               test_support::rix3(static_cast<std::uint16_t>(width),
                                  static_cast<std::uint16_t>(height), band_palette(), pixels));
}

test_support::RunSetup run_setup(const fs::path& data_dir,
                                 const std::vector<std::string>& environment) {
    test_support::RunSetup setup;
    for (const std::string& setting : environment) {
        // Split at the first equals sign, so a value may hold others: TSAN_OPTIONS=suppressions=/x
        // sets TSAN_OPTIONS to suppressions=/x.
        const std::size_t equals = setting.find('=');
        setup.environment.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    }
    if (!data_dir.empty()) setup.environment.emplace_back("PADSTAGE", data_dir.string());
    setup.time_limit = kLongestRun;
    return setup;
}

Result run_program(const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& data_dir, const std::vector<std::string>& environment) {
    return test_support::run_process(program, args, run_setup(data_dir, environment));
}

void write_drum_song(const fs::path& path, const std::vector<double>& hits_s, int note,
                     double end_s) {
    std::vector<DrumHit> hits;
    for (double at : hits_s) hits.push_back({at, note});
    write_drum_song(path, hits, end_s);
}

void write_drum_song(const fs::path& path, const std::vector<DrumHit>& hits, double end_s) {
    constexpr int kTicksPerBeat = 480;
    constexpr double kTicksPerSecond = 2.0 * kTicksPerBeat;  // at 120 beats a minute
    // Rounds to the nearest tick at 960 a second: 0.26 s is 249.6 ticks and becomes 250.
    auto tick = [](double seconds) {
        return static_cast<song::Tick>(seconds * kTicksPerSecond + 0.5);
    };
    song::Track track("drums");
    track.tempo(0, 120);
    for (const DrumHit& hit : hits) track.note(tick(hit.at_s), kTicksPerBeat / 2, 9, hit.note, 100);
    track.time_signature(tick(end_s), 4, 2);  // the song lasts until this last event
    test_support::write_file(path, song::midi_file({track}, kTicksPerBeat));
}

fs::path demo_dir() {
    return fs::path(PADSTAGE_BINARY_DIR) / "demo";
}

Result run_render(const std::vector<std::string>& args, const fs::path& data_dir) {
    return run_program(render_binary(), args, data_dir);
}

std::vector<TraceLine> read_trace(const fs::path& path) {
    std::vector<TraceLine> lines;
    // A file that cannot be opened gives an empty list, not an error.
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        TraceLine line;
        words >> line.us >> line.word;
        for (std::string a; words >> a;) line.args.push_back(a);
        lines.push_back(line);
    }
    return lines;
}

std::string corpus_song(const std::string& name) {
    return std::string(PADSTAGE_CORPUS_DIR) + "/midi/" + name;
}

fs::path render_binary() {
    return fs::path(PADSTAGE_BINARY_DIR) / "apps" / "padstage-render" / "padstage-render";
}

// Not root: the built renderer, run directly. Root with setpriv: copies in scratch, run as nobody.
// Root without it: an empty program. Copying throws on a file that is already there, so scratch
// must be fresh.
OrdinaryUser as_ordinary_user(const fs::path& scratch) {
    OrdinaryUser user{render_binary(), {}, demo_dir(), {}};
    if (geteuid() != 0) return user;
    if (!fs::exists("/usr/bin/setpriv")) return {};
    const fs::path bin = scratch / "bin";
    user.demo = scratch / "demo";
    fs::create_directories(bin);
    fs::create_directories(user.demo);
    for (const char* file : {"padstage-render", "padstage-render-encoders.so"})
        fs::copy_file(render_binary().parent_path() / file, bin / file);
    test_support::copy_demo_band(user.demo);
    // ThreadSanitizer's suppressions, copied too; a report then comes on standard error.
    const char* options = std::getenv("TSAN_OPTIONS");
    const std::string tsan = options != nullptr ? options : "";
    if (const std::size_t at = tsan.find("suppressions="); at != std::string::npos) {
        // The path runs to the next space or the end: in "a=1 suppressions=/t" it starts at 4 + 13
        // = 17. With no space the length comes out huge, and substr cuts it to what is left.
        const std::size_t from = at + std::string_view("suppressions=").size();
        fs::copy_file(tsan.substr(from, tsan.find(' ', from) - from), scratch / "tsan.supp");
        user.environment.push_back("TSAN_OPTIONS=suppressions=" + (scratch / "tsan.supp").string());
    }
    // Done after the last copy, so that every copied file is opened up; the iterator does not
    // visit scratch itself, hence the separate call for it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch))
        fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(scratch, fs::perms::all);
    user.program = "/usr/bin/setpriv";
    // The caller's arguments for the renderer follow these, so the path of its copy comes last.
    // Root's extra groups are dropped along with its ids.
    user.args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                 (bin / "padstage-render").string()};
    return user;
}

}  // namespace render_test
