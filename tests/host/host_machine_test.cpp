#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "pc/core/machine.h"
#include "pc/video.h"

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
    const termios before = child.terminal_modes();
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

    const termios after = child.terminal_modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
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

// ---- The halt and the timer.

TEST(HostMachine, HaltReturnsOnlyAfterAnInterruptWasHandled) {
    ChildProcess child({HOST_PROBE, "halt-count", "300"}, input_from("/dev/null"));
    const Ending ending = child.finish();
    EXPECT_EQ(child.out(), "spurious 0\n") << child.err();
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

}  // namespace
