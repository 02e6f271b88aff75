// Names from outside in every message of every tool: a name holding a newline, an escape
// sequence and an operating-system command (a window title, a screen clear) reaches the
// terminal only as \xHH text. Each program's whole output may hold no control byte but the
// newlines that end its own lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/session.h"
#include "tests/support/bytes.h"
#include "tests/support/child_process.h"

namespace {

const std::string kEvil = "evil\n\x1b]0;pwned\x07\x1b[2J";

struct NamedRun {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* wait_for;  // then a key; nullptr: the program ends by itself
};

void PrintTo(const NamedRun& r, std::ostream* os) {
    *os << r.name;
}

// The first control byte other than a line's end, as a printable note; empty when there is
// none. The renderer's progress line clears itself with ESC [ K, its own.
std::string control_byte_in(std::string text) {
    for (std::size_t at; (at = text.find("\x1b[K")) != std::string::npos;) text.erase(at, 3);
    const auto bad = std::find_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7F;
    });
    if (bad == text.end()) return "";
    return "byte " + std::to_string(static_cast<unsigned char>(*bad)) + " at " +
           std::to_string(bad - text.begin());
}

class ShownNames : public testing::TestWithParam<NamedRun> {};

TEST_P(ShownNames, ReachTheTerminalOnlyAsText) {
    const NamedRun& r = GetParam();
    fuzz::DataDir dir;
    dir.write("song.mid", test_support::smf::scale());
    std::vector<std::string> argv{r.program};
    for (const std::string& arg : r.args)
        argv.push_back(arg == "SONG" ? dir.path() + "/song.mid" : arg);
    ChildProcess::Options options;
    options.on_terminal = true;  // both streams, as a user sees them
    options.environment = {{"PADSTAGE", dir.path() + "/"},
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""},
                           {"PADSTAGE_MIDI", "none"},
                           {"ALSA_CONFIG_PATH", "/nonexistent/alsa.conf"},
                           {"PULSE_SERVER", "unix:/nonexistent/pulse"}};
    options.environment.insert(options.environment.end(), r.environment.begin(),
                               r.environment.end());
    ChildProcess child(argv, options);
    if (r.wait_for != nullptr) {
        EXPECT_TRUE(child.wait_for(r.wait_for)) << child.out() << child.err();
        child.send("q");
    }
    const Ending ending = child.finish();
    EXPECT_FALSE(ending.signalled);
    const std::string& all = child.out();
    EXPECT_NE(all.find("evil\\x0a\\x1b]0;pwned\\x07\\x1b[2J"), std::string::npos) << all;
    EXPECT_EQ(control_byte_in(all), "") << all;
}

const std::string kNowhere = "/nonexistent/" + kEvil;

INSTANTIATE_TEST_SUITE_P(
    Robust, ShownNames,
    testing::Values(
        NamedRun{"Song", PADSTAGE_PROGRAM, {kEvil}, {}, nullptr},
        NamedRun{"Layout", PADSTAGE_PROGRAM, {"SONG", kEvil}, {}, "Couldn't find UltraMID"},
        NamedRun{"Soundfont",
                 PADSTAGE_PROGRAM,
                 {"SONG"},
                 {{"PADSTAGE_MIDI", "synth:" + kEvil}},
                 "plays silently"},
        NamedRun{
            "MidiChoice", PADSTAGE_PROGRAM, {"SONG"}, {{"PADSTAGE_MIDI", kEvil}}, "plays silently"},
        NamedRun{"MidiVector",
                 PADSTAGE_PROGRAM,
                 {"SONG"},
                 {{"PADSTAGE_MIDI", "synth:" + kEvil}, {"PADSTAGE_MIDI_VECTOR", kEvil}},
                 "plays silently"},
        NamedRun{"RenderSong", PADSTAGE_RENDER, {"--trace", "/dev/null", kEvil}, {}, nullptr},
        NamedRun{"RenderOutput", PADSTAGE_RENDER, {"-o", kNowhere + ".wav", "SONG"}, {}, nullptr},
        NamedRun{"RenderSnapshot",
                 PADSTAGE_RENDER,
                 {"--snapshot", "1:" + kNowhere + ".png", "SONG"},
                 {},
                 nullptr},
        NamedRun{"RenderTrace", PADSTAGE_RENDER, {"--trace", kNowhere, "SONG"}, {}, nullptr},
        NamedRun{"RenderSoundfont",
                 PADSTAGE_RENDER,
                 {"--soundfont", kEvil, "-o", "/dev/null.wav", "SONG"},
                 {},
                 nullptr},
        NamedRun{"KitOption", PADSTAGE_KIT, {"--" + kEvil}, {}, nullptr},
        NamedRun{"PicBand", PADSTAGE_PIC, {"--band=" + kEvil}, {}, nullptr},
        NamedRun{"PicPicture", PADSTAGE_PIC, {"--to-png", kEvil}, {}, nullptr}),
    [](const testing::TestParamInfo<NamedRun>& p) { return std::string(p.param.name); });

}  // namespace
