// The built program on a pseudo-terminal, ended every way it can end: the terminal's modes come
// back, the process ends (no timer thread or window keeps it alive), and what it wrote arrives.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fuzz/support/picture_files.h"
#include "fuzz/support/session.h"
#include "tests/support/bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/driver_trace.h"
#include "tests/support/sanitizers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Environment = std::vector<std::pair<std::string, std::string>>;

// Half a second of song: a tempo, one drum hit held for 96 ticks, the end of the track.
// clang-format off
const Bytes kSong = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                     'M', 'T', 'r', 'k', 0, 0, 0, 19,
                     0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                     0x00, 0x99, 0x24, 0x64,
                     0x60, 0x89, 0x24, 0x00,
                     0x00, 0xFF, 0x2F, 0x00};
// A track chunk that claims more bytes than the file holds.
const Bytes kCutShortSong = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                             'M', 'T', 'r', 'k', 0, 0, 0, 100, 0x00, 0x99};
// clang-format on

const char* const kPlaying = "running without a window";
const char* const kSilent = "plays silently";

struct WayOut {
    const char* name;
    const Bytes* song;
    Environment environment;  // over the common one: no display, no driver
    const char* wait_for;     // nullptr: the program ends by itself
    const char* typed;        // then sent to the terminal; nullptr: a signal
    int signal;
    Ending ending;
    std::vector<const char*> shown;  // each on the terminal, in this order
};

void PrintTo(const WayOut& w, std::ostream* os) {
    *os << w.name;
}

// Audio that cannot be opened: no sound server, no ALSA configuration.
const Environment kNoAudio = {{"PADSTAGE_MIDI", "synth"},
                              {"ALSA_CONFIG_PATH", "/nonexistent/alsa.conf"},
                              {"PULSE_SERVER", "unix:/nonexistent/pulse"},
                              {"PIPEWIRE_REMOTE", "/nonexistent/pipewire"}};

// The program's data folder and no display of any kind, then `more` (a later setting replaces
// an earlier one of the same name).
Environment without_display(const std::string& data, const Environment& more) {
    Environment environment = {
        {"PADSTAGE", data}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

class ProgramWayOut : public testing::TestWithParam<WayOut> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new fuzz::DataDir;
        dir_->write("stage.sci", fuzz::rix3(320, 200, 0));
        dir_->write("kick.sci", fuzz::rix3(24, 16, 1));
        const std::string layout = ":stage.sci\nkick.sci kick.sci 10 36 100 100\n";
        dir_->write("default.stg", fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(layout.data()),
                                               layout.size()));
        dir_->write("song.mid", kSong);
        dir_->write("cut.mid", kCutShortSong);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fuzz::DataDir* dir_;
};

fuzz::DataDir* ProgramWayOut::dir_ = nullptr;

TEST_P(ProgramWayOut, PutsTheTerminalBackEndsAndFlushes) {
    const WayOut& w = GetParam();
    ChildProcess::Options options;
    options.on_terminal = true;
    options.environment = without_display(dir_->path(), {{"PADSTAGE_MIDI", "none"}});
    options.environment.insert(options.environment.end(), w.environment.begin(),
                               w.environment.end());
    const std::string song = dir_->path() + (w.song == &kSong ? "/song.mid" : "/cut.mid");
    ChildProcess child({PADSTAGE_PROGRAM, song}, options);
    const termios before = child.modes_at_start();

    if (w.wait_for != nullptr) {
        ASSERT_TRUE(child.wait_for(w.wait_for)) << child.out();
        if (w.typed != nullptr) {
            child.send(w.typed);
        } else {
            child.signal(w.signal);
        }
    }
    const Ending ending = child.finish();
    EXPECT_EQ(ending.signalled, w.ending.signalled) << child.out();
    EXPECT_EQ(ending.code, w.ending.code) << child.out();
    std::size_t at = 0;
    for (const char* text : w.shown) {
        at = child.out().find(text, at);
        EXPECT_NE(at, std::string::npos) << text << " in\n" << child.out();
    }

    const termios after = child.terminal_modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

INSTANTIATE_TEST_SUITE_P(
    Robust, ProgramWayOut,
    testing::Values(
        WayOut{"KeyWithNoAudioDevice",
               &kSong,
               kNoAudio,
               kPlaying,
               "q",
               0,
               {false, 0},
               // The audio device is looked for when the first pass opens the driver.
               {"Reading MIDI file", kSilent, kPlaying}},
        WayOut{"CtrlC", &kSong, kNoAudio, kPlaying, "\x03", 0, {false, 0}, {kPlaying}},
        WayOut{
            "Sigterm", &kSong, kNoAudio, kPlaying, nullptr, SIGTERM, {true, SIGTERM}, {kPlaying}},
        WayOut{"Sighup", &kSong, kNoAudio, kPlaying, nullptr, SIGHUP, {true, SIGHUP}, {kPlaying}},
        WayOut{"FatalSongError",
               &kCutShortSong,
               {},
               nullptr,
               nullptr,
               0,
               {false, 1},
               {"Reading MIDI file", "Error: EOF reached, corrupt midi file"}},
        WayOut{"NoDriver",
               &kSong,
               {},
               "Couldn't find UltraMID",
               "q",
               0,
               {false, 0},
               {"Reading MIDI file", "Couldn't find UltraMID"}}),
    [](const testing::TestParamInfo<WayOut>& p) { return std::string(p.param.name); });

// Without a display the program says so once, however many passes it plays.
TEST(ProgramWithoutDisplay, SaysSoOnceAndPlaysOn) {
    fuzz::DataDir dir;
    const std::string layout = ":none.sci\n";
    dir.write("default.stg",
              fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(layout.data()), layout.size()));
    dir.write("song.mid", kSong);
    const std::string trace_path = dir.path() + "/trace.txt";
    ChildProcess::Options options;
    options.environment = without_display(dir.path(), kNoAudio);
    options.environment.emplace_back("PADSTAGE_TRACE", trace_path);
    ChildProcess child({PADSTAGE_PROGRAM, dir.path() + "/song.mid"}, options);
    // Three passes over, each closing the driver when it ends.
    test_support::DriverTraceReader trace(trace_path);
    ASSERT_TRUE(trace.read_until([&] { return trace.count("um 27") >= 3; })) << child.err();
    child.send("q");
    const Ending ending = child.finish();
    EXPECT_EQ(ending.code, 0) << child.err();
    const std::string& err = child.err();
    const std::string said = "padstage: no display";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;
    EXPECT_EQ(child.out(), "Reading MIDI file\n");
}

// Ctrl-C typed while a long layout is still being read and reported: the loading stops there
// and the program ends as after a key, with the terminal put back.
TEST(ProgramWhileLoading, CtrlCEndsTheLoadingAndTheProgram) {
    fuzz::DataDir dir;
    std::string layout;
    for (int i = 0; i < 20000; ++i) layout += "a.sci b.sci 10 20 0 0\n";
    dir.write("default.stg",
              fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(layout.data()), layout.size()));
    dir.write("song.mid", kSong);
    ChildProcess::Options options;
    options.on_terminal = true;
    options.environment = without_display(dir.path(), {{"PADSTAGE_MIDI", "none"}});
    ChildProcess child({PADSTAGE_PROGRAM, dir.path() + "/song.mid"}, options);
    const termios before = child.modes_at_start();
    const std::string line = "Not a ultrasound drum instrument";
    ASSERT_TRUE(child.wait_for(line)) << child.out();
    child.send("\x03");
    const Ending ending = child.finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0);
    std::size_t lines = 0;
    for (auto at = child.out().find(line); at != std::string::npos;
         at = child.out().find(line, at + 1))
        ++lines;
    EXPECT_LT(lines, 20000u);
    EXPECT_EQ(child.out().find("Couldn't find UltraMID"), std::string::npos) << child.out();
    EXPECT_EQ(changed_modes(before, child.terminal_modes()), "");
}

// A song whose first moment holds 500,000 drum note pairs, 90 s of driver calls: Ctrl-C typed
// or SIGINT once the burst is going out ends the program as after a key, the pass closing the
// driver, and the terminal put back.
TEST(ProgramDuringABurst, CtrlCOrSigintEndsItAtOnce) {
    const Bytes song = test_support::smf::burst(500'000);
    fuzz::DataDir dir;
    dir.write("burst.mid", song);
    for (const char* typed : {"\x03", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(typed != nullptr ? "Ctrl-C" : "SIGINT");
        ChildProcess::Options options;
        options.on_terminal = true;
        const std::string trace_path = dir.path() + "/trace.txt";
        std::filesystem::remove(trace_path);
        options.environment = without_display(dir.path(), kNoAudio);
        options.environment.emplace_back("PADSTAGE_TRACE", trace_path);
        ChildProcess child({PADSTAGE_PROGRAM, dir.path() + "/burst.mid"}, options);
        const termios before = child.modes_at_start();
        test_support::DriverTraceReader trace(trace_path);
        ASSERT_TRUE(trace.read_until([&] { return trace.count("um 16 99") >= 1000; }))
            << child.out();
        if (typed != nullptr)
            child.send(typed);
        else
            child.signal(SIGINT);
        const Ending ending = child.finish();
        EXPECT_FALSE(ending.signalled) << "still sending the burst after 30 s";
        EXPECT_EQ(ending.code, 0);
        EXPECT_EQ(changed_modes(before, child.terminal_modes()), "");
        trace.read_on();
        EXPECT_LT(trace.count("um 16 99"), 500'000u);
        EXPECT_EQ(trace.count("um 27"), 1u) << "the pass did not close the driver";
    }
}

// A soundfont that is a pipe nobody writes to, or a device: refused before FluidSynth would
// wait in its open for a writer, and the song plays on silently until a key.
TEST(ProgramSoundfont, APipeOrADeviceIsRefusedAtOnce) {
    fuzz::DataDir dir;
    dir.write("song.mid", kSong);
    const std::string fifo = dir.path() + "/fifo.sf2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& soundfont : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(soundfont);
        ChildProcess::Options options;
        options.on_terminal = true;
        options.environment =
            without_display(dir.path(), {{"PADSTAGE_MIDI", "synth:" + soundfont}});
        ChildProcess child({PADSTAGE_PROGRAM, dir.path() + "/song.mid"}, options);
        ASSERT_TRUE(child.wait_for(kPlaying)) << child.out();
        child.send("q");
        const Ending ending = child.finish();
        EXPECT_FALSE(ending.signalled);
        EXPECT_EQ(ending.code, 0);
        EXPECT_NE(child.out().find("padstage: the soundfont " + soundfont +
                                   " is not a regular file, so the song plays silently"),
                  std::string::npos)
            << child.out();
    }
}

// Standard input that never runs dry: the first byte is the key that stops the program before
// its first pass, and emptying the keyboard afterwards takes no more than the buffer holds.
TEST(ProgramOnEndlessInput, EndsAsAfterAKey) {
    fuzz::DataDir dir;
    dir.write("song.mid", kSong);
    for (const char* input : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(input);
        ChildProcess::Options options;
        options.input_file = input;
        options.environment = without_display(dir.path(), {{"PADSTAGE_MIDI", "none"}});
        ChildProcess child({PADSTAGE_PROGRAM, dir.path() + "/song.mid"}, options);
        const Ending ending = child.finish();
        EXPECT_FALSE(ending.signalled) << "still reading keys after 30 s";
        EXPECT_EQ(ending.code, 0) << child.err();
        EXPECT_EQ(child.out(), "Reading MIDI file\n");
    }
}

// What writes the song into a pipe the program reads it from.
struct PipeWriting {
    const char* name;
    bool writer;        // false: nobody ever opens the pipe to write
    std::size_t bytes;  // of the song, in pieces; more than the song holds: zeros without end
    bool closes;        // false: the writer keeps the pipe open and sends no more
    const char* typed;  // then, once the program has opened the pipe
    int code;
    const char* shown;
};

void PrintTo(const PipeWriting& w, std::ostream* os) {
    *os << w.name;
}

// True once the process has `path` open, within 20 s.
bool has_open(pid_t pid, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(fds, error))
            if (std::filesystem::read_symlink(fd.path(), error) == path) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Writes as `w` says once a reader has the pipe open, until the reader closes it, `done` is
// set, or 60 s have passed.
void write_pipe(const std::string& path, const PipeWriting& w, const std::atomic<bool>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int fd = -1;
    while (fd < 0 && !done && std::chrono::steady_clock::now() < deadline) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO: no reader yet
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    const Bytes zeros(1 << 16, 0);
    for (std::size_t sent = 0; sent < w.bytes && !done;) {
        const bool song = sent < kSong.size();
        const std::size_t piece =
            song ? std::min({std::size_t{7}, w.bytes - sent, kSong.size() - sent}) : zeros.size();
        const ssize_t n = ::write(fd, song ? kSong.data() + sent : zeros.data(), piece);
        if (n < 0 && errno != EAGAIN) break;  // EPIPE: the reader has gone
        if (n > 0) sent += static_cast<std::size_t>(n);
        pollfd room{fd, POLLOUT, 0};
        if (song) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (n < 0) ::poll(&room, 1, 100);
    }
    while (!w.closes && !done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(fd);
}

class ProgramSongFromAPipe : public testing::TestWithParam<PipeWriting> {};

// The song's pipe is taken whole while Ctrl-C can still end the wait for it: for its writer,
// for the rest of the song, or for a writer that never stops.
TEST_P(ProgramSongFromAPipe, TakesItWholeOrEndsOnCtrlC) {
    const PipeWriting& w = GetParam();
    signal(SIGPIPE, SIG_IGN);
    fuzz::DataDir dir;
    const std::string pipe = dir.path() + "/song.mid";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer;
    if (w.writer) writer = std::thread(write_pipe, pipe, w, std::cref(done));
    ChildProcess::Options options;
    options.on_terminal = true;
    options.environment = without_display(dir.path(), {{"PADSTAGE_MIDI", "none"}});
    ChildProcess child({PADSTAGE_PROGRAM, pipe}, options);
    if (w.typed != nullptr) {
        if (w.typed[0] == '\x03') {
            EXPECT_TRUE(has_open(child.pid(), pipe));  // and waits on it
        } else {
            EXPECT_TRUE(child.wait_for("Couldn't find UltraMID")) << child.out();
        }
        child.send(w.typed);
    }
    const Ending ending = child.finish();
    done = true;
    if (writer.joinable()) writer.join();
    EXPECT_FALSE(ending.signalled) << "still waiting after 30 s";
    EXPECT_EQ(ending.code, w.code) << child.out();
    EXPECT_NE(child.out().find(w.shown), std::string::npos) << child.out();
}

INSTANTIATE_TEST_SUITE_P(
    Robust, ProgramSongFromAPipe,
    testing::Values(
        PipeWriting{"SentInPieces", true, kSong.size(), true, "q", 0, "Reading MIDI file"},
        PipeWriting{"NoWriter", false, 0, true, "\x03", 1, "song.mid: Interrupted system call"},
        PipeWriting{"WriterStopsHalfWay", true, kSong.size() / 2, false, "\x03", 1,
                    "song.mid: Interrupted system call"},
        PipeWriting{"EndlessWriter", true, SIZE_MAX, true, nullptr, 1, "song.mid: File too large"}),
    [](const testing::TestParamInfo<PipeWriting>& p) { return std::string(p.param.name); });

// CPU time the process's threads have used so far (utime and stime of /proc/PID/stat).
std::chrono::milliseconds cpu_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // The fields after the command's closing parenthesis, from the third on.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) fields >> field;
    long long user = 0, system = 0;
    fields >> user >> system;
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

// The share of its time an idling program may use the CPU, with the trace the test reads (a
// line for each of some 33,000 driver calls a second): 10 %, and 40 % where the sanitizers make
// the machine's paced work several times as costly to run. A spinning program uses all.
constexpr long long kMostIdlePercent = test_support::kSanitized ? 40 : 10;
constexpr long long kIdleSpanUs = 5'000'000;

// Songs whose every pass ends at once: the program loops pass after pass without halting, and the
// machine's pacing of that work keeps it from spinning.
TEST(ProgramInstantSong, IdlesUntilAKeyAndEndsWithStatusZero) {
    // clang-format off
    const Bytes two_empty_tracks = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes only_meta = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                             'M', 'T', 'r', 'k', 0, 0, 0, 15,
                             0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                             0x00, 0xFF, 0x01, 0x00,
                             0x00, 0xFF, 0x2F, 0x00};
    // clang-format on
    for (const Bytes* song : {&two_empty_tracks, &only_meta}) {
        SCOPED_TRACE(song == &only_meta ? "only meta events" : "every track ends at once");
        fuzz::DataDir dir;
        dir.write("song.mid", *song);
        ChildProcess::Options options;
        options.on_terminal = true;
        const std::string trace_path = dir.path() + "/trace.txt";
        options.environment = without_display(dir.path(), kNoAudio);
        options.environment.emplace_back("PADSTAGE_TRACE", trace_path);
        ChildProcess child({PADSTAGE_PROGRAM, dir.path() + "/song.mid"}, options);
        ASSERT_TRUE(child.wait_for(kPlaying)) << child.out();

        // The CPU used while the program's own clock, as its driver calls show it, goes on
        // for 5 s of passes.
        test_support::DriverTraceReader trace(trace_path);
        ASSERT_TRUE(trace.read_until([&] { return trace.last_us() >= 0; }));
        const long long from_us = trace.last_us();
        const std::chrono::milliseconds before = cpu_time(child.pid());
        ASSERT_TRUE(trace.read_until([&] { return trace.last_us() >= from_us + kIdleSpanUs; }));
        const std::chrono::milliseconds used = cpu_time(child.pid()) - before;
        const long long span_ms = (trace.last_us() - from_us) / 1000;
        EXPECT_LT(used.count() * 100, span_ms * kMostIdlePercent)
            << used.count() << " ms of CPU in " << span_ms << " ms: a spinning program uses all";

        child.send("q");
        const Ending ending = child.finish();
        EXPECT_FALSE(ending.signalled);
        EXPECT_EQ(ending.code, 0) << child.out();
    }
}

}  // namespace
