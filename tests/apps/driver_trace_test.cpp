// padstage's driver trace (PADSTAGE_TRACE) as a user reads it: every call the program made into
// the MIDI driver, in order; and a trace that cannot be made or written said once while the song
// plays on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/driver_trace.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::Bytes;

// Half a second of song: a tempo, one drum hit held for 96 ticks, the end of the track.
const Bytes kSong =
    test_support::smf::song(96, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x99, 0x24, 0x64,
                                  0x60, 0x89, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00}});

// The song played from `dir` on a terminal, with the synthesizer that has no audio device to
// open and no display, the trace written to `trace`; ended by a key once it plays and the trace
// shows `passes` passes over (none: the trace is not looked at).
std::string play_with_trace(const test_support::TempDir& dir, const std::string& trace,
                            std::size_t passes) {
    ChildProcess::Options options;
    options.on_terminal = true;
    options.environment = {{"PADSTAGE", dir.str()},
                           {"PADSTAGE_MIDI", "synth"},
                           {"PADSTAGE_TRACE", trace},
                           {"ALSA_CONFIG_PATH", "/nonexistent/alsa.conf"},
                           {"PULSE_SERVER", "unix:/nonexistent/pulse"},
                           {"PIPEWIRE_REMOTE", "/nonexistent/pipewire"},
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""},
                           {"SDL_VIDEODRIVER", ""}};
    ChildProcess child({PADSTAGE_PROGRAM, dir.path("song.mid")}, options);
    EXPECT_TRUE(child.wait_for("running without a window")) << child.out();
    if (passes > 0) {
        test_support::DriverTraceReader reader(trace);
        EXPECT_TRUE(reader.read_until([&] { return reader.count("um 27") >= passes; }));
    }
    child.send("q");
    const Ending ending = child.finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0) << child.out();
    return child.out();
}

class PadstageDriverTrace : public testing::Test {
  protected:
    void SetUp() override {
        dir_.write("song.mid", kSong);
        dir_.write("default.stg", {});
    }
    test_support::TempDir dir_;
};

// Two passes, each: the driver greeted, the controllers reset, the song handed over, the hit,
// the controllers reset and the driver closed.
TEST_F(PadstageDriverTrace, HoldsEveryCallOfEachPassInOrder) {
    const std::string trace = dir_.path("trace.txt");
    play_with_trace(dir_, trace, 2);
    std::ifstream in(trace);
    std::vector<std::string> functions, bytes;
    long long last_us = 0;
    bool in_order = true;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        long long us = -1;
        std::string um, function, byte;
        words >> us >> um >> function >> byte;
        ASSERT_EQ(um, "um") << line;
        in_order = in_order && us >= last_us;
        last_us = us;
        if (function == "16")
            bytes.push_back(byte);
        else
            functions.push_back(function);
    }
    EXPECT_TRUE(in_order);
    // The first pass resets the controllers before it has looked for the driver: that reset
    // goes nowhere.
    const std::vector<std::string> pass = {"26", "18", "10", "14", "18", "27"};
    std::vector<std::string> two_passes = pass;
    two_passes.push_back("18");
    two_passes.insert(two_passes.end(), pass.begin(), pass.end());
    ASSERT_GE(functions.size(), two_passes.size());
    EXPECT_EQ(std::vector(functions.begin(), functions.begin() + 13), two_passes);
    EXPECT_EQ(functions.back(), "27") << "the end of the trace was lost";
    // Each controller reset sends 16 channels x 6 changes of 3 bytes; the hit comes between the
    // reset that opens the driver and the one that closes it.
    const std::size_t reset = 16 * 6 * 3;
    const std::vector<std::string> hit = {"99", "24", "64", "89", "24", "00"};
    ASSERT_GE(bytes.size(), 2 * reset + hit.size());
    EXPECT_EQ(std::vector(bytes.begin() + reset, bytes.begin() + reset + 6), hit);
}

struct Unwritable {
    const char* name;
    std::string path;  // in the song's folder unless absolute
    std::string said;  // after "padstage: PADSTAGE_TRACE=" and the path as shown
};

void PrintTo(const Unwritable& u, std::ostream* os) {
    *os << u.name;
}

class PadstageUnwritableTrace : public PadstageDriverTrace,
                                public testing::WithParamInterface<Unwritable> {};

TEST_P(PadstageUnwritableTrace, IsSaidOnceAndTheSongPlaysOn) {
    const Unwritable& u = GetParam();
    ASSERT_EQ(mkfifo(dir_.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir_.path("folder").c_str(), 0700), 0);
    const std::string path = u.path.starts_with('/') ? u.path : dir_.path(u.path);
    const std::string out = play_with_trace(dir_, path, 0);
    std::string shown = path;
    for (std::size_t at; (at = shown.find('\n')) != std::string::npos;)
        shown.replace(at, 1, "\\x0a");
    const std::string line = "padstage: PADSTAGE_TRACE=" + shown + ": " + u.said;
    const std::size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("PADSTAGE_TRACE", at + line.size()), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnd, PadstageUnwritableTrace,
    testing::Values(
        Unwritable{"Folder", "folder", "Is a directory; nothing is traced."},
        Unwritable{"PipeWithoutAReader", "fifo", "No such device or address; nothing is traced."},
        Unwritable{"MissingFolderWithANewline", "no\nsuch/trace.txt",
                   "No such file or directory; nothing is traced."},
        Unwritable{"FullDisk", "/dev/full", "No space left on device; the trace ends here."}),
    [](const testing::TestParamInfo<Unwritable>& p) { return std::string(p.param.name); });

}  // namespace
