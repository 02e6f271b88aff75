// The window as a keyboard: keys typed in it reach the DOS keyboard as the bytes the terminal
// sends for them, and closing it, like Ctrl-C in it, is a Ctrl-Break.
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/mididrv/fluid/soundfont.h"
#include "tests/support/child_process.h"
#include "tests/support/jack_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"
#include "tests/support/window_user.h"

namespace {

constexpr const char* kTitle = "padstage";

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// What the probe reports for these bytes read from the keyboard.
std::string reported(const std::string& bytes) {
    std::string lines;
    for (char c : bytes) lines += "key " + std::to_string(static_cast<unsigned char>(c)) + "\n";
    return lines;
}

// Each test has a display of its own, on which the window opens.
class OnADisplay : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = WindowUser::missing_tool();
        if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
        display_ = std::make_unique<VirtualDisplay>("640x480x24");
        if (display_->name().empty()) GTEST_SKIP() << display_->failure();
        user_ = std::make_unique<WindowUser>(display_->name());
    }

    [[nodiscard]] ChildProcess::Options showing_there(bool on_terminal) const {
        ChildProcess::Options options;
        options.on_terminal = on_terminal;
        if (!on_terminal) options.input_file = "/dev/null";
        options.environment = {
            {"DISPLAY", display_->name()},
            {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" HOST_TEST_DIR "/lsan.supp"}};
        return options;
    }

    // The probe with its window open and nothing typed yet.
    std::unique_ptr<ChildProcess> probe_in_window(unsigned long& window) const {
        auto probe = std::make_unique<ChildProcess>(
            std::vector<std::string>{HOST_PROBE, "window-keys"}, showing_there(false));
        window = probe->wait_for("shown\n") ? user_->find_window(kTitle) : 0;
        return probe;
    }

    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<WindowUser> user_;
};

// ---- Keys typed in the window.

struct Key {
    const char* name;
    const char* typed;  // as xdotool names it
    const char* sent;   // what a terminal sends for it
};

void PrintTo(const Key& k, std::ostream* os) {
    *os << k.name;
}

class TypedInTheWindow : public OnADisplay, public testing::WithParamInterface<Key> {};

TEST_P(TypedInTheWindow, ReachesTheKeyboardAsTheTerminalsBytes) {
    const Key& k = GetParam();
    unsigned long window = 0;
    const auto probe = probe_in_window(window);
    ASSERT_NE(window, 0u) << probe->out() << probe->err();
    // The full stop after the key marks where its bytes end.
    ASSERT_TRUE(user_->type(window, {k.typed, "period"}));
    ASSERT_TRUE(probe->wait_for("key 46\n")) << probe->out() << probe->err();
    EXPECT_EQ(probe->out(), "shown\n" + reported(k.sent) + "key 46\n");
}

INSTANTIATE_TEST_SUITE_P(
    HostWindow, TypedInTheWindow,
    testing::Values(Key{"Letter", "a", "a"}, Key{"ShiftedLetter", "shift+a", "A"},
                    Key{"Space", "space", " "}, Key{"Enter", "Return", "\r"},
                    Key{"KeypadEnter", "KP_Enter", "\r"}, Key{"CtrlLetter", "ctrl+b", "\x02"},
                    Key{"Escape", "Escape", "\x1b"}, Key{"Backspace", "BackSpace", "\x7f"},
                    Key{"Up", "Up", "\x1b[A"}, Key{"Delete", "Delete", "\x1b[3~"},
                    Key{"F1", "F1", "\x1bOP"}, Key{"F12", "F12", "\x1b[24~"},
                    Key{"AltLetter", "alt+a",
                        "\x1b"
                        "a"},
                    Key{"ShiftTab", "shift+Tab", "\x1b[Z"},
                    Key{"CtrlBracket", "ctrl+bracketleft", "\x1b"},
                    Key{"KeypadUpWithoutNumLock", "KP_Up", "\x1b[A"}),
    case_name<Key>);

// ---- Ctrl-Break from the window.

struct Stop {
    const char* name;
    const char* typed;  // nullptr: the close button
};

void PrintTo(const Stop& s, std::ostream* os) {
    *os << s.name;
}

// What the program does next shows whether the stop arrived: the window may be gone before
// xdotool sends the key's release, which it reports as a failure.
void stop(const WindowUser& user, unsigned long window, const Stop& s) {
    if (s.typed == nullptr) {
        EXPECT_TRUE(user.ask_to_close(window));
    } else {
        static_cast<void>(user.type(window, {s.typed}));
    }
}

class BreakFromTheWindow : public OnADisplay, public testing::WithParamInterface<Stop> {};

TEST_P(BreakFromTheWindow, ReachesTheBreakHandlerOnce) {
    unsigned long window = 0;
    const auto probe = probe_in_window(window);
    ASSERT_NE(window, 0u) << probe->out() << probe->err();
    stop(*user_, window, GetParam());
    const Ending ending = probe->finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0) << probe->err();
    EXPECT_EQ(probe->out(), "shown\nbreaks 1\n");
}

INSTANTIATE_TEST_SUITE_P(HostWindow, BreakFromTheWindow,
                         testing::Values(Stop{"CloseButton", nullptr}, Stop{"CtrlC", "ctrl+c"},
                                         Stop{"CtrlPause", "ctrl+Pause"}),
                         case_name<Stop>);

// ---- padstage itself, playing the demo band on a terminal: every way out of the window ends
// the run in order.

class PadstageWindow : public OnADisplay, public testing::WithParamInterface<Stop> {};

TEST_P(PadstageWindow, EndsTheRunInOrder) {
    ChildProcess::Options options = showing_there(true);
    const std::string demo = PADSTAGE_BINARY_DIR "/demo";
    // A soundfont that is not there: the driver is resident all the same and plays silently,
    // on any machine.
    options.environment.emplace_back("PADSTAGE", demo);
    options.environment.emplace_back("PADSTAGE_MIDI", "synth:" + demo + "/absent.sf2");
    ChildProcess padstage({PADSTAGE_PROGRAM, demo + "/demo.mid"}, options);
    const termios before = padstage.modes_at_start();
    // The title names the song and how to end the run.
    const unsigned long window = user_->find_window("demo.mid - padstage - a key ends it");
    ASSERT_NE(window, 0u) << padstage.out();

    stop(*user_, window, GetParam());
    const Ending ending = padstage.finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0) << padstage.out();
    EXPECT_EQ(changed_modes(before, padstage.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(HostWindow, PadstageWindow,
                         testing::Values(Stop{"Key", "q"}, Stop{"CloseButton", nullptr},
                                         Stop{"CtrlC", "ctrl+c"}),
                         case_name<Stop>);

// The demo band in a folder of 200 characters, the sound on a JACK server of the test's own: the
// band's folder is a short DOS path for the program, so every picture loads and nothing at all
// is said on standard error.
TEST_F(OnADisplay, PadstagePlaysTheDemoBandFromAFolderOfAnyLength) {
    if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
    const test_support::JackServer jack(48000, 256, test_support::LateClients::kLeftBehind);
    if (jack.name().empty()) GTEST_SKIP() << jack.failure();
    const test_support::TempDir dir;
    const std::filesystem::path folder = test_support::folder_of_length(dir.path(), 200);
    test_support::copy_demo_band(folder);

    ChildProcess::Options options = showing_there(false);
    options.input_file.clear();  // a pipe, for the key
    options.environment.insert(options.environment.end(), {{"PADSTAGE", folder.string()},
                                                           {"PADSTAGE_MIDI", "synth"},
                                                           {"JACK_DEFAULT_SERVER", jack.name()}});
    ChildProcess padstage({PADSTAGE_PROGRAM, (folder / "demo.mid").string()}, options);
    ASSERT_NE(user_->find_window("demo.mid - padstage - a key ends it"), 0u) << padstage.err();
    padstage.send("q");
    const Ending ending = padstage.finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(padstage.out(), "Reading MIDI file\n");
    EXPECT_EQ(padstage.err(), "");
}

}  // namespace
