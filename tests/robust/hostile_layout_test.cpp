// Hostile band layouts given to the whole program on the simulated PC: special files, binary
// bytes, endless words and names made to drive a terminal. Each ends at once with its message and
// status, and nothing raw reaches the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/picture_files.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::run_simulated;
using namespace std::string_literals;

const std::string kReading = "Reading MIDI file\n";
constexpr std::size_t kLayoutLimit = 1 << 20;

// A drum note struck and released.
const std::vector<std::uint8_t> kSong = {
    'M', 'T', 'h', 'd', 0,  0,    0,    6,  0,   0,    0,    1,  0, 96,   'M',  'T',  'r',
    'k', 0,   0,   0,   12, 0x00, 0x99, 36, 100, 0x60, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};

class HostileLayout : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("padstage-hostile-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "sub");
        put("song.mid", std::string(kSong.begin(), kSong.end()));
        const fuzz::FileBytes kick = fuzz::rix3(24, 16, 1);
        put("kick.sci", std::string(kick.begin(), kick.end()));
        ASSERT_EQ(::mkfifo((dir_ / "fifo.stg").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo((dir_ / "fifo.sci").c_str(), 0600), 0);
        put("nuls.stg", std::string(kLayoutLimit, '\0'));
        put("word.stg", std::string(kLayoutLimit, 'w'));
        put("big.stg", std::string(kLayoutLimit + 1, ' '));
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // The program with the layout named, ended by a key waiting before the first pass.
    ProgramRun run(const std::string& layout, std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--key-at-us", "0", "--", "song.mid", layout});
        return run_simulated(options, {.directory = dir_, .environment = {}});
    }

    fs::path dir_;
};

struct HostileCase {
    const char* what;
    std::string layout_name;  // a file in the folder, unless a special file's path
    std::string layout_text;  // written to the file first when not empty
    std::string err;
};

TEST_F(HostileLayout, EachEndsAtOnceWithItsMessage) {
    const HostileCase cases[] = {
        {"endless zeros", "/dev/zero", "", "/dev/zero: not a regular file\n"},
        {"endless noise", "/dev/urandom", "", "/dev/urandom: not a regular file\n"},
        {"a pipe nobody writes to", "fifo.stg", "", "fifo.stg: not a regular file\n"},
        {"a directory", "sub", "", "sub: Is a directory\n"},
        {"larger than any layout", "big.stg", "", "big.stg: larger than 1048576 bytes\n"},
        {"the largest layout, all NUL bytes", "nuls.stg", "", ""},
        {"one word as long as the largest layout", "word.stg", "", ""},
        {"control bytes separate words", "ctl.stg",
         "kick.sci\x1bkick.sci\0"
         "10\a"
         "36\x7f"
         "0\x01"
         "0 x.sci y.sci 10 20 0 0"s,
         "Not a ultrasound drum instrument\n"},
        {"escape sequences in a word are shown escaped", "esc.stg",
         "\x9b"
         "2J.sci kick.sci 10 36 0 0\n",
         "\\x9b2J.sci: No such file or directory\n"},
        {"a pad picture that is a pipe", "pipe.stg", "fifo.sci kick.sci 10 36 0 0\n",
         "fifo.sci: not a regular file\n"},
        {"a layout's name from the command line", "bad\x1b[31m.stg", "",
         "bad\\x1b[31m.stg: No such file or directory\n"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.layout_text.empty()) put(c.layout_name, c.layout_text);
        const ProgramRun r = run(c.layout_name);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kReading);
        EXPECT_EQ(r.err, c.err);
    }
}

// The first entries are reported, a Ctrl-Break arrives while the console is busy with them, and
// the program stops reading and ends as after a key: no pass, status 0. Without the break the
// driverless program would try passes until the time limit.
TEST_F(HostileLayout, BreakWhileLoadingEndsTheProgram) {
    std::string layout;
    for (int i = 0; i < 2000; ++i) layout += "a.sci b.sci 10 20 0 0\n";
    put("many.stg", layout);
    const ProgramRun r = run_simulated({"--no-midi-driver", "--break-at-us", "20000",
                                        "--time-limit-us", "60000000", "song.mid", "many.stg"},
                                       {.directory = dir_, .environment = {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kReading);
    const std::string line = "Not a ultrasound drum instrument\n";
    const std::size_t lines = r.err.size() / line.size();
    EXPECT_GE(lines, 1u);
    EXPECT_LT(lines, 100u);
    std::string expected;
    for (std::size_t i = 0; i < lines; ++i) expected += line;
    EXPECT_EQ(r.err, expected);
}

}  // namespace
