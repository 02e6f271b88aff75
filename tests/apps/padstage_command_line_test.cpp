// padstage's command line as a user types it: what the front end answers itself, what it hands
// to the program, and that nothing about the sound is said before the program plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "padstage/version.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

// A song whose track chunk claims more bytes than the file holds: the program opens and reads
// it, then ends with status 1 before any pass, so no key and no sound device is involved.
const std::string kCutShortSong("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x64\0\x99", 24);
const std::string kCutShortOut = "Reading MIDI file\nError: EOF reached, corrupt midi file\n\n";

// The synthesizer asked for, with no audio device to be had and no display.
const std::vector<std::pair<std::string, std::string>> kNoDevices = {
    {"PADSTAGE_MIDI", "synth"},
    {"ALSA_CONFIG_PATH", "/nonexistent/alsa.conf"},
    {"PULSE_SERVER", "unix:/nonexistent/pulse"},
    {"PIPEWIRE_REMOTE", "/nonexistent/pipewire"},
    {"PADSTAGE", ""},
    {"DISPLAY", ""},
    {"WAYLAND_DISPLAY", ""},
    {"SDL_VIDEODRIVER", ""}};

struct Manner {
    const char* name;
    std::vector<std::string> args;
    testing::Matcher<const std::string&> out;
    std::string err;
    int status;
};

void PrintTo(const Manner& m, std::ostream* os) {
    *os << m.name;
}

// Runs in a folder that holds the cut-short song under the names "--help" and "song.mid".
class PadstageCommandLine : public testing::TestWithParam<Manner> {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / ("padstage-cli-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        for (const char* name : {"--help", "song.mid"})
            std::ofstream(folder_ / name, std::ios::binary) << kCutShortSong;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

  private:
    fs::path folder_, previous_;
};

TEST_P(PadstageCommandLine, AnswersOnItsStreamsWithItsStatus) {
    const Manner& m = GetParam();
    std::vector<std::string> args{PADSTAGE_PROGRAM};
    args.insert(args.end(), m.args.begin(), m.args.end());
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    options.environment = kNoDevices;
    ChildProcess child(args, options);
    const Ending ending = child.finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, m.status);
    EXPECT_THAT(child.out(), m.out);
    EXPECT_EQ(child.err(), m.err);
}

const auto kHelp =
    AllOf(StartsWith("Usage: padstage filename.mid [filename.stg]\n"),
          HasSubstr("PADSTAGE_MIDI_VECTOR"), HasSubstr("PADSTAGE_MIDI "), HasSubstr("PADSTAGE "),
          HasSubstr("Ctrl-C"), HasSubstr("Alt+Enter"), HasSubstr("any key"));
std::string kUnknown(const std::string& shown) {
    return "padstage: unknown option '" + shown +
           "'\nTry 'padstage --help' for more information.\n";
}
const std::string kVersionLine = std::string("padstage ") + padstage::kVersion + "\n";

INSTANTIATE_TEST_SUITE_P(
    FrontEnd, PadstageCommandLine,
    testing::Values(
        Manner{"NoArguments", {}, "", USAGE_TEXT, 0}, Manner{"Help", {"--help"}, kHelp, "", 0},
        Manner{"ShortHelp", {"-h"}, kHelp, "", 0},
        Manner{"HelpBeforeASong", {"--help", "song.mid"}, kHelp, "", 0},
        Manner{"Version", {"--version"}, kVersionLine, "", 0},
        Manner{"ShortVersion", {"-V"}, kVersionLine, "", 0},
        Manner{"OnlyTheEndOfOptions", {"--"}, "", USAGE_TEXT, 0},
        Manner{"SongNamedHelpAfterTheEndOfOptions", {"--", "--help"}, kCutShortOut, "", 1},
        Manner{"SongNamedHelpWithItsFolder", {"./--help"}, kCutShortOut, "", 1},
        Manner{"OptionsAfterTheSongGoToTheProgram", {"song.mid", "--version"}, kCutShortOut, "", 1},
        Manner{"UnknownOption", {"-x", "song.mid"}, "", kUnknown("-x"), 2},
        Manner{"UnknownLongOption", {"--bogus"}, "", kUnknown("--bogus"), 2},
        Manner{"HelpTakesNoValue", {"--help=x"}, "", kUnknown("--help=x"), 2},
        Manner{"UnknownOptionShownSafely", {"--\x1b[2J"}, "", kUnknown("--\\x1b[2J"), 2},
        Manner{"AbbreviatedHelp", {"--he"}, kHelp, "", 0},
        Manner{"HelpAndVersionTogether", {"-hV"}, kHelp, "", 0},
        Manner{"BundleWithAnUnknownFirst", {"-xh"}, "", kUnknown("-x"), 2},
        Manner{"SongNamedDashAlone", {"-"}, "", "-: No such file or directory\n", 1},
        Manner{"SecondEndOfOptionsIsASongName",
               {"--", "--"},
               "",
               "--: No such file or directory\n",
               1},
        Manner{"MissingSong", {"nosuch.mid"}, "", "nosuch.mid: No such file or directory\n", 1}),
    [](const testing::TestParamInfo<Manner>& p) { return std::string(p.param.name); });

}  // namespace
