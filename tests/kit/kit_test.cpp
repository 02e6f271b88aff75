// padstage-kit as a drummer uses it: a JACK server of the test's own (its dummy backend), a client
// that plays a drum pattern into the kit's port, the window on a display of the test's own, the
// session's recording, and that recording played back by padstage-render.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "../render/media.h"
#include "kit_session.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "smf.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"
#include "tests/support/window_user.h"

namespace {

using namespace std::chrono_literals;
using kit_test::Bytes;
using kit_test::Sent;
using kit_test::Struck;

constexpr double kFramesPerMs = kit_test::JackServer::kSampleRate / 1000.0;

double frames_to_ms(std::uint64_t frames) {
    return static_cast<double>(frames) / kFramesPerMs;
}

double ms_between(std::chrono::steady_clock::time_point from,
                  std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A step of the pattern and the pads struck once the kit has taken it.
struct Step {
    Bytes message;
    Struck after;
};

// Drum notes in and out of the pad range, another channel, a velocity-0 note-on, a controller.
const std::vector<Step> kPattern = {
    {{0x99, 36, 100}, {36}},     {{0x99, 26, 100}, {36}},  // below the pad range
    {{0x90, 36, 100}, {36}},                               // the same note on channel 1
    {{0x99, 38, 90}, {36, 38}},                            // the entry that replaced an earlier one
    {{0xB9, 7, 100}, {36, 38}},                            // a controller
    {{0x99, 36, 0}, {38}},                                 // velocity 0: swaps back like a note-off
    {{0x89, 38, 64}, {}},                                  //
    {{0x99, 27, 100}, {27}},                               // the ends of the range
    {{0x99, 87, 100}, {27, 87}},                           //
    {{0x99, 88, 100}, {27, 87}},                           // above it
    {{0x89, 27, 64}, {87}},                                //
    {{0x89, 87, 64}, {}},                                  //
};

// Each test has a JACK server and a client in it of its own.
class KitOnJack : public testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<kit_test::JackServer>();
        if (server_->name().empty()) GTEST_SKIP() << server_->failure();
        client_ = std::make_unique<kit_test::JackClient>(server_->name(), "kit-test", 30);
    }

    [[nodiscard]] kit_test::KitSetup setup(std::string midi = "none") const {
        return {server_->name(), band_.data_dir(), std::move(midi), "", false};
    }

    // The kit started with its input connected to the client.
    std::unique_ptr<ChildProcess> listening_kit(const std::vector<std::string>& args,
                                                const kit_test::KitSetup& s) {
        auto kit = kit_test::start_kit(args, s);
        EXPECT_TRUE(kit->wait_for("listening on")) << kit->out() << kit->err();
        EXPECT_TRUE(client_->connect(client_->midi_out(), kit_test::kKitPort));
        return kit;
    }

    kit_test::Band band_;
    std::unique_ptr<kit_test::JackServer> server_;
    std::unique_ptr<kit_test::JackClient> client_;
};

// The lines of a file that hold `text`.
std::size_t trace_lines(const std::filesystem::path& trace, const std::string& text) {
    std::ifstream in(trace);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
}

// The time in the render's trace of the first byte sent to the MIDI driver that is `status`.
double first_byte_us(const std::filesystem::path& trace, std::uint8_t status) {
    std::ifstream in(trace);
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, "%02x", status);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double time = 0;
        std::string word, function, byte;
        words >> time >> word >> function >> byte;
        if (word == "um" && function == "16" && byte == wanted) return time;
    }
    return -1;
}

TEST_F(KitOnJack, PadsFollowThePatternInTheWindowInTheRecordingAndInItsVideo) {
    const VirtualDisplay display("640x480x24");
    if (display.name().empty()) GTEST_SKIP() << display.failure();
    const WindowUser user(display.name());
    if (!WindowUser::missing_tool().empty()) GTEST_SKIP() << "needs " << WindowUser::missing_tool();
    const auto recording = band_.path() / "session.mid";
    kit_test::KitSetup s = setup();
    s.display = display.name();
    auto kit = listening_kit({"--record=" + recording.string()}, s);
    const unsigned long window = user.find_window("padstage-kit - a key ends it");
    ASSERT_NE(window, 0u) << kit->err();
    const kit_test::WindowPixels screen(display.name());
    const auto shows = [&](const Struck& struck) {
        return kit_test::eventually([&] {
            return kit_test::band_shows(
                [&](int x, int y) { return screen.vga_pixel(window, x, y); }, struck);
        });
    };
    ASSERT_TRUE(shows({})) << "the band at rest never showed";

    std::vector<Sent> sent;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        sent.push_back(client_->send(kPattern[i].message));
        ASSERT_TRUE(shows(kPattern[i].after)) << "step " << i;
        // Room between the messages for the played-back song's coarser clock.
        std::this_thread::sleep_for(150ms);
    }
    kit->send("q");
    const Ending ending = kit->finish();
    ASSERT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0) << kit->err();
    EXPECT_NE(kit->err().find("input to frame (8 pad changes): median"), std::string::npos)
        << kit->err();

    // The recording: every message, in order, with its spacing as sent to within two JACK
    // periods (the kit's input is served once a period) and the file's millisecond.
    const kit_test::SongFile song = kit_test::read_song_file(recording);
    ASSERT_EQ(song.events.size(), kPattern.size());
    const double tolerance_ms = 2 * frames_to_ms(kit_test::JackServer::kPeriodFrames) + 1;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        EXPECT_EQ(song.events[i].bytes, kPattern[i].message) << "message " << i;
        const double sent_ms = ms_between(sent[0].time, sent[i].time);
        EXPECT_NEAR(song.events[i].tick - song.events[0].tick, sent_ms, tolerance_ms)
            << "message " << i;
    }

    // padstage-render of the recording shows the same pad changes: a snapshot between each
    // message and the next, timed from the first message's arrival at the MIDI driver.
    const auto render = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args{PADSTAGE_RENDER, "--raw"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(recording.string());
        ChildProcess::Options o;
        o.input_file = "/dev/null";
        o.environment = {{"PADSTAGE", band_.data_dir()}};
        ChildProcess renderer(args, o);
        const Ending e = renderer.finish();
        EXPECT_TRUE(!e.signalled && e.code == 0) << renderer.err();
    };
    const auto trace = band_.path() / "trace.txt";
    render({"--trace=" + trace.string()});
    const double first_us = first_byte_us(trace, kPattern[0].message[0]);
    ASSERT_GE(first_us, 0);
    std::vector<std::string> snapshots;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const double at_s = (first_us + 1000.0 * (song.events[i].tick + 75)) / 1e6;
        snapshots.push_back("--snapshot=" + std::to_string(at_s) + ":" +
                            (band_.path() / ("step" + std::to_string(i) + ".png")).string());
    }
    render(snapshots);
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const render_test::Picture picture =
            render_test::read_png(band_.path() / ("step" + std::to_string(i) + ".png"));
        const auto colour_at = [&](int x, int y) {
            const std::uint8_t* p = picture.at(x, y);
            return kit_test::Rgb{p[0], p[1], p[2]};
        };
        EXPECT_TRUE(kit_test::band_shows(colour_at, kPattern[i].after)) << "step " << i;
    }
}

// The demo band in a folder of 200 characters, the sound on the test's JACK server: the folder is
// a short DOS path for the kit's program, so every picture loads and standard error has only the
// session's summary.
TEST_F(KitOnJack, PlaysTheDemoBandFromAFolderOfAnyLength) {
    if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
    const VirtualDisplay display("640x480x24");
    if (display.name().empty()) GTEST_SKIP() << display.failure();
    if (!WindowUser::missing_tool().empty()) GTEST_SKIP() << "needs " << WindowUser::missing_tool();
    const test_support::TempDir dir;
    const std::filesystem::path folder = test_support::folder_of_length(dir.path(), 200);
    test_support::copy_demo_band(folder);
    kit_test::KitSetup s = setup("synth");
    s.data_dir = folder.string();
    s.display = display.name();
    auto kit = listening_kit({}, s);
    ASSERT_NE(WindowUser(display.name()).find_window("padstage-kit - a key ends it"), 0u)
        << kit->err();
    ASSERT_TRUE(client_->connect("padstage:left", client_->audio_in())) << kit->err();
    const Sent hit = client_->send({0x99, 36, 100});
    // The key ends the session once the hit has sounded: the kit has taken the message.
    const auto sounded = [&] {
        std::uint64_t first_frame = 0;
        const std::vector<float> sound = client_->captured(first_frame);
        return kit_test::onset_delays(sound, first_frame, {hit}, 0.01f,
                                      static_cast<std::uint64_t>(1000 * kFramesPerMs))[0] >= 0;
    };
    EXPECT_TRUE(kit_test::eventually(sounded)) << kit->err();
    kit->send("q");
    const Ending ending = kit->finish();
    EXPECT_TRUE(!ending.signalled && ending.code == 0) << kit->err();
    EXPECT_THAT(kit->err(), testing::MatchesRegex("padstage-kit: 1 messages?; [^\n]*\n"));
}

TEST_F(KitOnJack, EveryHitSoundsThroughTheSynthesizerOnJackWithoutADisplay) {
    if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
    auto kit = listening_kit({}, setup("synth"));
    ASSERT_TRUE(client_->connect("padstage:left", client_->audio_in())) << kit->out() << kit->err();
    // Snare hits a third of a second apart, each silenced before the next.
    std::vector<kit_test::Timed> pattern;
    constexpr std::uint64_t kSpacing = 16'000;
    for (std::uint64_t i = 0; i < 8; ++i) {
        const std::uint64_t at = 24'000 + i * kSpacing;
        pattern.push_back({at, {0x99, 38, 110}});
        pattern.push_back({at + 2'400, {0x89, 38, 64}});
        pattern.push_back({at + 12'000, {0xB9, 120, 0}});  // all sound off
    }
    const std::vector<Sent> sent = client_->play(pattern);
    std::vector<Sent> hits;
    for (const Sent& s : sent)
        if (s.bytes[0] == 0x99) hits.push_back(s);
    constexpr float kThreshold = 0.01f;
    const auto window = static_cast<std::uint64_t>(100 * kFramesPerMs);
    // The session ends once the last hit has sounded, or after a generous bound.
    const auto last_sounded = [&] {
        std::uint64_t first_frame = 0;
        const std::vector<float> sound = client_->captured(first_frame);
        return kit_test::onset_delays(sound, first_frame, {hits.back()}, kThreshold, window)[0] >=
               0;
    };
    for (const auto bound = std::chrono::steady_clock::now() + 10s;
         !last_sounded() && std::chrono::steady_clock::now() < bound;)
        std::this_thread::sleep_for(10ms);
    kit->send("q");
    const Ending ending = kit->finish();
    EXPECT_TRUE(!ending.signalled && ending.code == 0) << kit->err();
    EXPECT_NE(kit->err().find("no display"), std::string::npos) << kit->err();

    std::uint64_t first_frame = 0;
    const std::vector<float> sound = client_->captured(first_frame);
    // Silence before the first hit, then an onset within 100 ms of every hit.
    const Sent before{first_frame, {}, {}};
    EXPECT_EQ(kit_test::onset_delays(sound, first_frame, {before}, kThreshold,
                                     hits[0].frame - first_frame)[0],
              -1);
    const auto delays = kit_test::onset_delays(sound, first_frame, hits, kThreshold, window);
    for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_GE(delays[i], 0) << "hit " << i;
}

TEST_F(KitOnJack, ForwardsEveryMessageToAMidiPortOnJackAsPadstageWould) {
    auto kit = listening_kit({}, setup("port:kit-test"));
    // The driver's output opens before the session starts.
    ASSERT_TRUE(kit_test::eventually([&] { return client_->midi_in_connected(); }));
    const std::vector<Bytes> played = {
        {0x99, 36, 100},  {0x99, 26, 100}, {0x90, 60, 80},
        {0x90, 0xBC, 80}, {0xC0, 5},       {0x89, 36, 64},
    };
    for (const Bytes& m : played) client_->send(m);
    // Without the drum note out of range and the message with a status byte for data.
    const std::vector<Bytes> forwarded = {
        {0x99, 36, 100}, {0x90, 60, 80}, {0xC0, 5}, {0x89, 36, 64}};
    const auto notes_and_programs = [&] {
        std::vector<Bytes> seen;
        for (const Bytes& m : client_->received())
            if ((m[0] & 0xF0) != 0xB0) seen.push_back(m);
        return seen;
    };
    EXPECT_TRUE(kit_test::eventually([&] { return notes_and_programs() == forwarded; }));
    kit->send("q");
    EXPECT_EQ(kit->finish().code, 0) << kit->err();
}

// An output named after the kit's own input would send every message back into it, and out
// again, without end: the output is chosen before that input exists.
TEST_F(KitOnJack, NeverPlaysIntoItsOwnInput) {
    const auto recording = band_.path() / "session.mid";
    auto kit = listening_kit({"--record=" + recording.string()}, setup("port:padstage-kit"));
    client_->send({0x99, 36, 100});
    ASSERT_TRUE(kit_test::eventually([&] { return kit_test::events_so_far(recording) > 0; }))
        << kit->err();
    kit->send("q");
    EXPECT_EQ(kit->finish().code, 0) << kit->err();
    EXPECT_NE(kit->err().find("no MIDI port matches \"padstage-kit\""), std::string::npos)
        << kit->err();
    EXPECT_EQ(kit_test::read_song_file(recording).events.size(), 1u) << kit->err();
}

// A recording or trace into a pipe that nothing reads would wait for a reader where Ctrl-C
// cannot end the wait: the kit says so at once instead.
TEST_F(KitOnJack, AFileNobodyReadsIsRefusedAtOnce) {
    const std::string pipe = (band_.path() / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const char* option : {"--record=", "--trace="}) {
        SCOPED_TRACE(option);
        auto kit = kit_test::start_kit({option + pipe}, setup());
        const Ending ending = kit->finish();
        EXPECT_FALSE(ending.signalled) << "still waiting for a reader";
        EXPECT_EQ(ending.code, 1);
        EXPECT_EQ(kit->err(), "padstage-kit: " + pipe + ": No such device or address\n");
    }
}

// A session ended while its band still loads (a layout of 1 MiB whose background comes last)
// ends there: nothing is said of the half-read band, whose background was never named.
TEST_F(KitOnJack, AnEndWhileTheBandLoadsEndsTheSessionThere) {
    const std::string entry = "rest.rix struck.rix 10 36 80 20\n";
    std::string layout;
    while (layout.size() + entry.size() < 1024 * 1024 - 16) layout += entry;
    layout += ":stage.rix\n";
    std::ofstream(band_.path() / "long.stg") << layout;
    auto kit = kit_test::start_kit({"long.stg"}, setup());
    ASSERT_TRUE(kit->wait_for("listening on")) << kit->err();
    kit->signal(SIGTERM);
    const Ending ending = kit->finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0);
    std::istringstream said(kit->err());
    for (std::string line; std::getline(said, line);)
        EXPECT_THAT(line, testing::StartsWith("padstage-kit: "));
}

// A session that cannot start (its trace has no folder) leaves an earlier recording as it was.
TEST_F(KitOnJack, AFailedStartLeavesAnEarlierRecordingAsItWas) {
    const auto recording = band_.path() / "take1.mid";
    std::ofstream(recording) << "an earlier take";
    auto kit = kit_test::start_kit({"--record=" + recording.string(), "--trace=/nonexistent/x.txt"},
                                   setup());
    const Ending ending = kit->finish();
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(kit->err(), "padstage-kit: /nonexistent/x.txt: No such file or directory\n");
    EXPECT_EQ(test_support::read_file(recording).size(), 15u);
    EXPECT_TRUE(kit_test::being_kept(recording).empty());
}

// A session killed at once leaves its take in the temporary file; the next session given the
// same name keeps it under a name it prints, and records its own.
TEST_F(KitOnJack, TheNextSessionKeepsAKilledSessionsTake) {
    const auto recording = band_.path() / "session.mid";
    auto killed = listening_kit({"--record=" + recording.string()}, setup());
    client_->send({0x99, 36, 100});
    ASSERT_TRUE(kit_test::eventually([&] { return kit_test::events_so_far(recording) == 1; }))
        << killed->err();
    const std::filesystem::path left = kit_test::being_kept(recording);
    killed->signal(SIGKILL);
    EXPECT_TRUE(killed->finish().signalled);

    auto next = kit_test::start_kit({"--record=" + recording.string()}, setup());
    ASSERT_TRUE(next->wait_for("listening on")) << next->err();
    next->send("q");
    EXPECT_EQ(next->finish().code, 0) << next->err();
    const std::string said = "padstage-kit: a session that was killed left a recording in " +
                             left.string() + ": kept as ";
    const std::size_t at = next->err().find(said);
    ASSERT_NE(at, std::string::npos) << next->err();
    const std::string kept =
        next->err().substr(at + said.size(), next->err().find('\n', at) - at - said.size());
    EXPECT_EQ(kit_test::read_song_file(kept).events.size(), 1u);
    EXPECT_TRUE(kit_test::read_song_file(recording).events.empty());
    EXPECT_FALSE(std::filesystem::exists(left));
}

// ---- Choosing the input.

struct InputChoice {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;  // text that standard output holds
    const char* err;  // standard error, whole
};

void PrintTo(const InputChoice& c, std::ostream* os) {
    *os << c.name;
}

class ChoosingTheInput : public KitOnJack, public testing::WithParamInterface<InputChoice> {};

TEST_P(ChoosingTheInput, ListsMatchesOrSaysWhichPortsThereAre) {
    const InputChoice& c = GetParam();
    auto kit = kit_test::start_kit(c.args, setup());
    if (c.status == 0 && c.args[0] != "--list-inputs") {
        ASSERT_TRUE(kit->wait_for("listening on")) << kit->err();
        kit->send("q");
    }
    const Ending ending = kit->finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, c.status) << kit->err();
    EXPECT_NE(kit->out().find(c.out), std::string::npos) << kit->out();
    if (c.err != nullptr) {
        EXPECT_EQ(kit->err(), c.err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kit, ChoosingTheInput,
    testing::Values(
        InputChoice{"List", {"--list-inputs"}, 0, "0: kit-test:midi_out\n", ""},
        InputChoice{"ByName", {"--input=kit-test"}, 0, "listening on kit-test:midi_out;", nullptr},
        InputChoice{"ByNumber", {"--input=0"}, 0, "listening on kit-test:midi_out;", nullptr},
        InputChoice{"NoMatch",
                    {"--input=drums"},
                    1,
                    "",
                    "padstage-kit: no MIDI input port matches \"drums\"; the input ports are 0: "
                    "kit-test:midi_out\n"}),
    [](const testing::TestParamInfo<InputChoice>& p) { return std::string(p.param.name); });

// ---- Ways out: everything put back, the recording written.

enum class WayOut { kKey, kCtrlC, kCloseWindow, kHangUp, kTerminate, kQuit };

class EndingTheSession : public KitOnJack, public testing::WithParamInterface<WayOut> {};

TEST_P(EndingTheSession, PutsTheTerminalBackAndLeavesTheRecording) {
    const VirtualDisplay display("640x480x24");
    if (display.name().empty()) GTEST_SKIP() << display.failure();
    if (!WindowUser::missing_tool().empty()) GTEST_SKIP() << "needs " << WindowUser::missing_tool();
    const WindowUser user(display.name());
    const auto recording = band_.path() / "session.mid";
    kit_test::KitSetup s = setup();
    s.display = display.name();
    s.on_terminal = true;
    const auto trace = band_.path() / "session.txt";
    auto kit =
        kit_test::start_kit({"--record=" + recording.string(), "--trace=" + trace.string()}, s);
    const termios before = kit->modes_at_start();
    ASSERT_TRUE(kit->wait_for("listening on")) << kit->out();
    const unsigned long window = user.find_window("padstage-kit - a key ends it");
    ASSERT_NE(window, 0u) << kit->out();
    ASSERT_TRUE(client_->connect(client_->midi_out(), kit_test::kKitPort));
    client_->send({0x99, 42, 100});
    const auto recorded = [&] { return kit_test::events_so_far(recording) == 1; };
    EXPECT_TRUE(kit_test::eventually(recorded)) << "the recording is not kept while it goes on";
    switch (GetParam()) {
        case WayOut::kKey:
            kit->send("x");
            break;
        case WayOut::kCtrlC:
            kit->signal(SIGINT);
            break;
        case WayOut::kCloseWindow:
            ASSERT_TRUE(user.ask_to_close(window));
            break;
        case WayOut::kHangUp:
            kit->signal(SIGHUP);
            break;
        case WayOut::kTerminate:
            kit->signal(SIGTERM);
            break;
        case WayOut::kQuit:
            kit->signal(SIGQUIT);
            break;
    }
    // Every way out ends the session as a key does: the recording and the trace completed.
    ASSERT_TRUE(kit->wait_for("messages; input to frame")) << kit->out();
    const Ending ending = kit->finish();
    EXPECT_EQ(changed_modes(before, kit->terminal_modes()), "");
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, 0) << kit->out();
    EXPECT_EQ(trace_lines(trace, " in 99 2A 64"), 1u) << "the trace's buffered lines are lost";
    const kit_test::SongFile song = kit_test::read_song_file(recording);
    EXPECT_TRUE(song.ends_properly);
    EXPECT_EQ(song.events.size(), 1u);
}

std::string way_out_name(const testing::TestParamInfo<WayOut>& p) {
    constexpr const char* kNames[] = {"Key", "CtrlC", "CloseWindow", "HangUp", "Terminate", "Quit"};
    return kNames[static_cast<int>(p.param)];
}

INSTANTIATE_TEST_SUITE_P(Kit, EndingTheSession,
                         testing::Values(WayOut::kKey, WayOut::kCtrlC, WayOut::kCloseWindow,
                                         WayOut::kHangUp, WayOut::kTerminate, WayOut::kQuit),
                         way_out_name);

}  // namespace
