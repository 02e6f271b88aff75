#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "pc/keyboard.h"
#include "pc/mididrv/resident.h"
#include "pc/sim/machine.h"
#include "tests/support/bytes.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::run_simulated;
using Bytes = std::vector<std::uint8_t>;

const std::string kUsage = "usage: padstage filename.mid [filename.stg] \n";
const std::string kReading = "Reading MIDI file\n";
const std::string kNoSynth = "Couldn't find UltraMID\n";

// One track: a drum note struck and released, then the end of the track.
const Bytes kSong = {'M', 'T', 'h',  'd',  0,   0,   0,    6,    0,    0,   0,    1,
                     0,   96,  'M',  'T',  'r', 'k', 0,    0,    0,    12,  0x00, 0x99,
                     36,  100, 0x60, 0x89, 36,  0,   0x00, 0xFF, 0x2F, 0x00};
const Bytes kNotASong = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D'};
const Bytes kCutShort = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0,   0,    0,    1,  0,
                         96,  'M', 'T', 'r', 'k', 0, 0, 0, 100, 0x00, 0x99, 36, 100};

// A directory of its own for every test, holding its song files.
class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("padstage-driver-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        put("song.mid", kSong);
        put("corrupt.mid", kNotASong);
        put("short.mid", kCutShort);
        fs::create_directory(dir_ / "songs");
        // Sparse: a header and then zeros, without taking the disk.
        put("huge.mid", kSong);
        fs::resize_file(dir_ / "huge.mid", (std::uintmax_t{256} << 20) + 1);
        // One track that declares 2 GiB, of which the file holds 64 MiB.
        put("large.mid", {'M', 'T', 'h', 'd', 0,   0,   0,   6,    0,    0,    0,
                          1,   0,   96,  'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF});
        fs::resize_file(dir_ / "large.mid", std::uintmax_t{64} << 20);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ProgramRun run(const std::vector<std::string>& args) {
        return run_simulated(args, {.directory = dir_, .environment = {}});
    }

    fs::path dir_;
};

struct StartCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs that end before the play loop: nothing of the layout is read, no key is needed.
const StartCase kStartCases[] = {
    {"NoArgument", {}, "", kUsage, 0},
    {"MissingSong", {"nosuch.mid"}, "", "nosuch.mid: No such file or directory\n", 1},
    {"SongIsADirectory", {"songs"}, "", "songs: Is a directory\n", 1},
    {"NotASong",
     {"corrupt.mid", "band.stg"},
     kReading + "Error: Expecting MThd, corrupt midi file?\n\n",
     "",
     1},
    {"SongCutShort", {"short.mid"}, kReading + "Error: EOF reached, corrupt midi file\n\n", "", 1},
    // Refused before a byte is read, as a pipe that sends as much is.
    {"SongTooLarge", {"huge.mid"}, "", "huge.mid: File too large\n", 1},
};

class StartUp : public ProgramTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, EndsWithItsMessagesAndStatus) {
    const StartCase& c = GetParam();
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Program, StartUp, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<StartCase>& param) {
                             return std::string{param.param.name};
                         });

struct LayoutCase {
    const char* name;
    std::vector<std::string> args;
    std::string layout;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

const LayoutCase kLayoutCases[] = {
    {"SongOnly", {"song.mid"}, "default.stg"},
    {"SongAndLayout", {"song.mid", "band.stg"}, "band.stg"},
    {"ThirdArgumentMeansDefault", {"song.mid", "band.stg", "extra"}, "default.stg"},
};

class LayoutChoice : public ProgramTest, public testing::WithParamInterface<LayoutCase> {};

// A key that is waiting when the loop starts: the layout was read, no pass runs.
TEST_P(LayoutChoice, ReadsTheChosenLayoutThenEndsOnTheWaitingKey) {
    std::vector<std::string> args = {"--key-at-us", "0", "--"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ProgramRun r = run(args);
    EXPECT_EQ(r.out, kReading);
    EXPECT_EQ(r.err, GetParam().layout + ": No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Program, LayoutChoice, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                             return std::string{param.param.name};
                         });

int count_of(const std::string& text, const std::string& line) {
    int n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++n;
    return n;
}

std::string repeated(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

// Without a synthesizer driver every pass fails at once and the loop tries again, until a key
// or a Ctrl-Break ends the program in the same orderly way.
TEST_F(ProgramTest, FailedPassesAreTriedAgainUntilAKeyOrABreak) {
    for (const char* input : {"--key-at-us", "--break-at-us"}) {
        SCOPED_TRACE(input);
        const ProgramRun r =
            run({"--no-midi-driver", input, "20000", "--time-limit-us", "10000000", "song.mid"});
        EXPECT_EQ(r.status, 0);
        const int passes = count_of(r.out, kNoSynth);
        EXPECT_GE(passes, 2);
        EXPECT_EQ(r.out, kReading + repeated(kNoSynth, passes));
    }
}

// A break that comes while the song is read is seen before the first pass.
TEST_F(ProgramTest, BreakDuringLoadingEndsBeforeAnyPass) {
    const ProgramRun r =
        run({"--break-at-us", "0", "--time-limit-us", "10000000", "song.mid", "band.stg"});
    EXPECT_EQ(r.out, kReading);
    EXPECT_EQ(r.err, "band.stg: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

// A break while a large song loads ends the loading there (the track it was reading would
// have run past the file's end), and the program as after a key.
TEST_F(ProgramTest, BreakWhileALargeSongLoadsEndsTheLoading) {
    const ProgramRun r = run({"--break-at-us", "0", "--time-limit-us", "10000000", "large.mid"});
    EXPECT_EQ(r.out, kReading);
    EXPECT_EQ(r.status, 0);
}

// With a synthesizer driver the song plays to its end and starts again until a key; a
// Ctrl-Break in the middle of a pass ends the program as a key does.
TEST_F(ProgramTest, PlayedPassesEndOnAKeyOrABreak) {
    for (const std::vector<std::string>& input :
         {std::vector<std::string>{"--key-after-passes", "3"}, {"--break-at-us", "200000"}}) {
        SCOPED_TRACE(input[0]);
        std::vector<std::string> args = input;
        args.insert(args.end(), {"--time-limit-us", "60000000", "song.mid"});
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kReading);
    }
}

class VideoModes : public pc::sim::Observer {
  public:
    void on_video_mode(pc::sim::Time, std::uint8_t mode) override { modes.push_back(mode); }
    std::vector<std::uint8_t> modes;
};

// In-process, so that the machine's screen modes and keyboard can be seen after the run.
class InProcess : public ProgramTest {
  protected:
    InProcess() {
        machine_.set_throw_on_exit(true);
        machine_.add_observer(&video_);
    }
    ~InProcess() override { machine_.remove_observer(&video_); }

    int run_song() {
        std::string program = "padstage";
        std::string song = (dir_ / "song.mid").string();
        char* argv[] = {program.data(), song.data(), nullptr};
        return program_main(2, argv);
    }

    pc::sim::Machine machine_;
    VideoModes video_;
};

// No key is left for the command line, and a run that never played leaves the screen alone.
TEST_F(InProcess, EveryWaitingKeyIsReadAwayAndTheScreenIsLeftAlone) {
    for (const int code : {int{'a'}, 0, 0x3B, int{'b'}}) machine_.key_at(0, code);
    EXPECT_EQ(run_song(), 0);
    EXPECT_FALSE(pc::dos_key_waiting());
    EXPECT_TRUE(video_.modes.empty());
    EXPECT_EQ(machine_.stdout_text(), kReading);
}

// A break in the middle of a pass: the pass stops, the screen comes back, no key is left.
TEST_F(InProcess, BreakWhilePlayingPutsTheScreenBack) {
    pc::mididrv::Resident midi_driver(std::make_unique<pc::mididrv::SilentOutput>(), {});
    machine_.break_at(pc::sim::from_us(200'000));
    machine_.set_time_limit(pc::sim::from_us(60'000'000));
    EXPECT_EQ(run_song(), 0);
    EXPECT_EQ(video_.modes, (std::vector<std::uint8_t>{0x13, 0x03}));
    EXPECT_LT(machine_.now(), pc::sim::from_us(250'000));  // the song alone lasts half a second
    EXPECT_FALSE(pc::dos_key_waiting());
}

// A break in the middle of a burst that takes 90 s to send: the machine takes it at the next
// driver call and the pass stops there, so the program ends as after a key at once.
TEST_F(InProcess, BreakDuringABurstEndsTheProgramAtOnce) {
    put("song.mid", test_support::smf::burst(500'000));
    pc::mididrv::Resident midi_driver(std::make_unique<pc::mididrv::SilentOutput>(), {});
    machine_.break_at(pc::sim::from_us(1'000'000));
    machine_.set_time_limit(pc::sim::from_us(200'000'000));
    EXPECT_EQ(run_song(), 0);
    EXPECT_LT(machine_.now(), pc::sim::from_us(1'200'000));
    EXPECT_EQ(video_.modes, (std::vector<std::uint8_t>{0x13, 0x03}));
}

}  // namespace
