#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pc/video.h"
#include "tests/support/child_process.h"
#include "tests/support/vga_colour.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

ChildProcess::Options on_terminal() {
    ChildProcess::Options options;
    options.on_terminal = true;
    return options;
}

ChildProcess::Options input_from(const std::string& file) {
    ChildProcess::Options options;
    options.input_file = file;
    return options;
}

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

std::string file_holding(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// ---- The terminal: its modes while the machine runs, and back again on every way out.

struct WayOut {
    const char* name;
    std::vector<std::string> args;
    const char* typed;  // sent to the terminal; nullptr: a signal instead
    int signal;
    Ending ending;
    const char* shown;
};

void PrintTo(const WayOut& w, std::ostream* os) {
    *os << w.name;
}

class TerminalWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWayOut, PutsTheModesBack) {
    const WayOut& w = GetParam();
    std::vector<std::string> args{HOST_PROBE};
    args.insert(args.end(), w.args.begin(), w.args.end());
    ChildProcess child(args, on_terminal());
    const termios before = child.modes_at_start();
    ASSERT_TRUE(child.wait_for("ready")) << child.out();

    const termios running = child.terminal_modes();
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(running.c_lflag & ISIG, 0u) << "Ctrl-C must still raise SIGINT";
    EXPECT_EQ(running.c_iflag & ICRNL, 0u);

    if (w.typed != nullptr) {
        child.send(w.typed);
    } else {
        child.signal(w.signal);
    }
    const Ending ending = child.finish();
    EXPECT_EQ(ending.signalled, w.ending.signalled) << child.out();
    EXPECT_EQ(ending.code, w.ending.code) << child.out();
    if (w.shown != nullptr) {
        EXPECT_NE(child.out().find(w.shown), std::string::npos) << child.out();
    }

    EXPECT_EQ(changed_modes(before, child.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(
    HostMachine, TerminalWayOut,
    testing::Values(
        WayOut{"Key", {"wait-key", "0"}, "q", 0, {false, 0}, "key 113"},
        WayOut{"EnterIsCarriageReturn", {"wait-key", "0"}, "\r", 0, {false, 0}, "key 13"},
        WayOut{"ExitStatusOne", {"wait-key", "1"}, "x", 0, {false, 1}, "key 120"},
        WayOut{"CtrlCReachesTheBreakHandler", {"wait-key", "0"}, "\x03", 0, {false, 0}, "break"},
        WayOut{"CtrlCWithoutHandlerEndsWithOne", {"no-handler"}, "\x03", 0, {false, 1}, nullptr},
        WayOut{"Sigterm", {"wait-key", "0"}, nullptr, SIGTERM, {true, SIGTERM}, nullptr},
        WayOut{"Sighup", {"wait-key", "0"}, nullptr, SIGHUP, {true, SIGHUP}, nullptr}),
    case_name<WayOut>);

TEST(HostMachine, TypedKeysAreNotEchoed) {
    ChildProcess child({HOST_PROBE, "wait-key", "0"}, on_terminal());
    ASSERT_TRUE(child.wait_for("ready"));
    child.send("q");
    child.finish();
    EXPECT_EQ(child.out().find('q'), std::string::npos) << child.out();
}

bool program_modes(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0;
}

// Waits until the terminal's modes are or are not the program's.
bool modes_become(const ChildProcess& child, bool program) {
    for (int i = 0; i < 200; ++i) {
        if (program_modes(child.terminal_modes()) == program) return true;
        usleep(50'000);
    }
    return false;
}

TEST(HostMachine, StoppingPutsTheModesBackAndContinuingTakesThemAgain) {
    ChildProcess child({HOST_PROBE, "wait-key", "0"}, on_terminal());
    ASSERT_TRUE(child.wait_for("ready"));
    child.signal(SIGTSTP);
    EXPECT_TRUE(modes_become(child, false));
    child.signal(SIGCONT);
    EXPECT_TRUE(modes_become(child, true));
    child.send("k");
    EXPECT_EQ(child.finish().code, 0);
    EXPECT_NE(child.out().find("key 107"), std::string::npos) << child.out();
    EXPECT_FALSE(program_modes(child.terminal_modes()));
}

// ---- Redirected input: a character is waiting while input remains.

struct Redirected {
    const char* name;
    const char* bytes;  // nullptr: a pipe whose writer stays silent
    const char* seen;
};

void PrintTo(const Redirected& r, std::ostream* os) {
    *os << r.name;
}

class RedirectedInput : public testing::TestWithParam<Redirected> {};

TEST_P(RedirectedInput, KeysAreTheBytesLeft) {
    const Redirected& r = GetParam();
    const ChildProcess::Options options =
        r.bytes == nullptr ? ChildProcess::Options{}
                           : input_from(file_holding(std::string(r.name) + ".in", r.bytes));
    ChildProcess child({HOST_PROBE, "read-all"}, options);
    ASSERT_TRUE(child.wait_for("end")) << child.err();
    EXPECT_EQ(child.out(), r.seen);
    EXPECT_EQ(child.finish().code, 0);
}

INSTANTIATE_TEST_SUITE_P(HostMachine, RedirectedInput,
                         testing::Values(Redirected{"ThreeBytes", "ab\r", "97 98 13 end\n"},
                                         Redirected{"Empty", "", "end\n"},
                                         Redirected{"SilentPipe", nullptr, "end\n"}),
                         case_name<Redirected>);

// A program that checks for keys without halting still sees one that comes meanwhile, though
// the halt before found none.
TEST(HostMachine, KeyChecksWithoutAHaltSeeAKeyTypedMeanwhile) {
    ChildProcess child({HOST_PROBE, "busy-key"}, ChildProcess::Options{});
    ASSERT_TRUE(child.wait_for("ready")) << child.err();
    child.send("x");
    ASSERT_TRUE(child.wait_for("key 120")) << child.out() << child.err();
    EXPECT_EQ(child.finish().code, 0);
}

// ---- The halt and the timer.

TEST(HostMachine, HaltReturnsOnlyAfterAnInterruptWasHandled) {
    ChildProcess child({HOST_PROBE, "halt-count", "300"}, input_from("/dev/null"));
    const Ending ending = child.finish();
    EXPECT_EQ(child.out(), "spurious 0\n") << child.err();
    EXPECT_EQ(ending.code, 0);
}

// The halted main line delivers its own interrupts and the timer's thread those that fall due
// while it works: over many hand-overs each way, no handler runs beside another, none comes
// before its time or twice, none is missing, and work without a halt is interrupted.
TEST(HostMachine, InterruptsPassBetweenHaltsAndWorkExactlyOnce) {
    ChildProcess child({HOST_PROBE, "hand-over", "300"}, input_from("/dev/null"));
    const Ending ending = child.finish();
    EXPECT_EQ(child.out(), "overlaps 0 early 0 stalled 0 missing 0 main 1 elsewhere 1\n")
        << child.err();
    EXPECT_EQ(ending.code, 0);
}

// Work before the timer is raised (a driver's reset) is not held against the first tick: its
// messages all go out before the first interrupt, not after a pause that lets real time catch
// up with the work.
TEST(HostMachine, TheFirstTickAfterTheTimerIsRaisedIsNotHeldBack) {
    ChildProcess child({HOST_PROBE, "first-tick"}, input_from("/dev/null"));
    const Ending ending = child.finish();
    EXPECT_EQ(child.out(), "interrupts 0\n") << child.err();
    EXPECT_EQ(ending.code, 0);
}

TEST(HostMachine, SigintWakesAHaltThatNoInterruptCanEnd) {
    ChildProcess child({HOST_PROBE, "halt-blocked"}, input_from("/dev/null"));
    ASSERT_TRUE(child.wait_for("ready")) << child.err();
    child.signal(SIGINT);
    ASSERT_TRUE(child.wait_for("breaks 1")) << child.out() << child.err();
    EXPECT_EQ(child.out(), "ready\nwoke\nbreaks 1\n");
    EXPECT_EQ(child.finish().code, 0);
}

// Where the system grants real-time scheduling, the timer thread and the main line take it while
// a song plays, and nothing else does; where it does not, all runs under the ordinary scheduler.
TEST(HostMachine, RealTimeSchedulingOnlyWhilePlayingAndOnlyForItsOwnThreads) {
    sched_param param{};
    param.sched_priority = 1;
    int granted = -1;
    std::thread([&] {
        granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }).join();
    ChildProcess child({HOST_PROBE, "schedulers"}, input_from("/dev/null"));
    EXPECT_EQ(child.finish().code, 0) << child.err();
    if (granted == 0)
        EXPECT_EQ(child.out(), "playing main 1 timer 1 new 0\nafter main 0\n");
    else
        EXPECT_EQ(child.out(), "playing main 0 timer 0 new 0\nafter main 0\n");
}

// ---- The console: everything arrives on its own stream, at a text console's speed.

TEST(HostMachine, ConsoleOutputIsPacedOnTheMachinesOwnClock) {
    // 20,000 characters take one second of machine time: about 18 BIOS ticks. Without pacing
    // they would take none; the bound is loose so that a busy host cannot break it.
    ChildProcess child({HOST_PROBE, "pace", "20000"}, input_from("/dev/null"));
    const Ending ending = child.finish();
    ASSERT_EQ(ending.code, 0);
    const std::string line = std::string(99, '.') + "\n";
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += line;
    EXPECT_EQ(child.out(), expected);
    unsigned ticks = 0;
    ASSERT_EQ(std::sscanf(child.err().c_str(), "ticks %u", &ticks), 1) << child.err();
    EXPECT_GE(ticks, 9u);
}

// ---- The window: the frame buffer through the DAC, scaled to 4:3 by a whole number.

namespace window_test {

constexpr int kRootWidth = 1280, kRootHeight = 1024;

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(Rgb, Rgb) = default;
};

// The probe's test card, as the monitor should show it.
Rgb expected_colour(int x, int y) {
    const int i = (x / 2 + y * 3) & 255;
    return {test_support::dac_level(i & 63), test_support::dac_level(((i * 7) & 63) | 1),
            test_support::dac_level(63 - (i >> 2))};
}

class Screenshot {
  public:
    explicit Screenshot(const std::string& display) {
        ChildProcess grab(
            {"/usr/bin/ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
             "-video_size", std::to_string(kRootWidth) + "x" + std::to_string(kRootHeight), "-i",
             display, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
            input_from("/dev/null"));
        grab.finish();
        bytes_ = grab.out();
    }
    [[nodiscard]] bool complete() const {
        return bytes_.size() == std::size_t{kRootWidth} * kRootHeight * 3;
    }
    [[nodiscard]] Rgb at(int x, int y) const {
        const std::size_t i = (std::size_t{static_cast<unsigned>(y)} * kRootWidth + x) * 3;
        return {static_cast<std::uint8_t>(bytes_[i]), static_cast<std::uint8_t>(bytes_[i + 1]),
                static_cast<std::uint8_t>(bytes_[i + 2])};
    }
    // The box around every pixel that is not black; empty when the screen is all black.
    void lit_box(int& left, int& top, int& right, int& bottom) const {
        left = kRootWidth, top = kRootHeight, right = -1, bottom = -1;
        for (int y = 0; y < kRootHeight; ++y)
            for (int x = 0; x < kRootWidth; ++x) {
                if (at(x, y) == Rgb{0, 0, 0}) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }

  private:
    std::string bytes_;
};

// Compares every source pixel at the centre of the area it covers; an empty text on success.
std::string compare_with_card(const Screenshot& shot) {
    int left, top, right, bottom;
    shot.lit_box(left, top, right, bottom);
    const int width = right - left + 1, height = bottom - top + 1;
    if (width <= 0 || width % 320 != 0 || height * 4 != width * 3)
        return "shown area " + std::to_string(width) + "x" + std::to_string(height) +
               " is not a whole multiple of 320x240";
    const double scale_x = width / 320.0, scale_y = height / 200.0;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const int sx = left + static_cast<int>((x + 0.5) * scale_x);
            const int sy = top + static_cast<int>((y + 0.5) * scale_y);
            if (shot.at(sx, sy) == expected_colour(x, y)) continue;
            if (wrong++ == 0) first = "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, first " + first;
}

TEST(HostWindow, ShowsTheFrameBufferThroughTheDacAndGoesAwayInTextMode) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    const VirtualDisplay server(std::to_string(kRootWidth) + "x" + std::to_string(kRootHeight) +
                                "x24");
    if (server.name().empty()) GTEST_SKIP() << server.failure();
    const std::string& display = server.name();

    ChildProcess::Options options;
    options.environment = {{"DISPLAY", display},
                           {"LSAN_OPTIONS", "suppressions=" HOST_TEST_DIR "/lsan.supp"}};
    ChildProcess probe({HOST_PROBE, "window"}, options);
    ASSERT_TRUE(probe.wait_for("shown")) << probe.err();

    // The window is drawn at its next frame; look until it shows or time is up.
    std::string mismatch = "no screenshot";
    for (int attempt = 0; attempt < 50 && !mismatch.empty(); ++attempt) {
        const Screenshot shot(display);
        mismatch = shot.complete() ? compare_with_card(shot) : "incomplete screenshot";
        if (!mismatch.empty()) usleep(100'000);
    }
    EXPECT_EQ(mismatch, "") << probe.err();

    probe.send("q");
    ASSERT_TRUE(probe.wait_for("text")) << probe.err();
    bool black = false;
    for (int attempt = 0; attempt < 50 && !black; ++attempt) {
        const Screenshot shot(display);
        int left, top, right, bottom;
        shot.lit_box(left, top, right, bottom);
        black = shot.complete() && right < 0;
        if (!black) usleep(100'000);
    }
    EXPECT_TRUE(black) << "the window stayed after text mode was set";
    probe.send("q");
    EXPECT_EQ(probe.finish().code, 0);
    EXPECT_EQ(probe.out(), "shown\nkey 113\ntext\n");
}

}  // namespace window_test

TEST(HostWindow, WithoutADisplayTheMachineRunsOnAndSaysSoOnce) {
    ChildProcess::Options options;
    options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    ChildProcess probe({HOST_PROBE, "window"}, options);
    ASSERT_TRUE(probe.wait_for("shown")) << probe.err();
    probe.send("q");
    ASSERT_TRUE(probe.wait_for("text"));
    probe.send("q");
    EXPECT_EQ(probe.finish().code, 0);
    EXPECT_EQ(probe.err(), "padstage: no display (DISPLAY is not set); running without a window\n");
}

}  // namespace
