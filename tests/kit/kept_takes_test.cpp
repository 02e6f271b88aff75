// What a killed session left is kept by the next one, never over a file.
#include "kit/kept_takes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "kit/recording.h"
#include "output_file/output_file.h"
#include "smf.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A session that played one note, had it saved, and was killed.
void killed_session(const std::string& path) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child kills itself with a signal that cannot be caught, so the recording's destructor
    // never runs and its temporary file stays behind. It also never returns into the test runner.
    if (child == 0) {
        const kit::Clock::time_point start{10h};
        kit::SessionRecording recording(path);
        recording.add({start, {0x99, 36, 100}});
        recording.keep(start + 2s);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Shows that the child died by a signal and did not simply exit.
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(KeptTakes, AKilledSessionsTakeIsKeptBesideTheNameNeverOverAFile) {
    const test_support::TempDir dir;
    const std::string path = dir.path("take.mid");
    // The name asked for is already in use, so the killed session's take must end up beside it.
    std::ofstream(path) << "an earlier take";
    killed_session(path);
    const std::vector<std::string> left = output::leftovers(path);
    ASSERT_EQ(left.size(), 1u);
    // Sets the leftover's modification time to a known value, since the kept file's name carries
    // that time, in local time.
    const utimbuf when{1'800'000'000, 1'800'000'000};
    ASSERT_EQ(::utime(left[0].c_str(), &when), 0);
    std::tm local{};
    const std::time_t t = when.modtime;
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string taken = dir.path(std::string("take.kept-") + stamp + ".mid");
    // Takes the first name the kept file would get, which forces the "-2" one expected below.
    std::ofstream(taken) << "someone's file";

    const std::vector<std::string> lines = kit::keep_killed_sessions(path, "a recording");
    const std::string kept = dir.path(std::string("take.kept-") + stamp + "-2.mid");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "a session that was killed left a recording in " + left[0] + ": kept as " + kept);
    // The single event is the note the killed session saved, so the kept file can be read as a
    // song.
    EXPECT_EQ(kit_test::read_song_file(kept).events.size(), 1u);
    EXPECT_FALSE(fs::exists(left[0]));
    std::ifstream earlier(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "someone's file");
    EXPECT_TRUE(kit::keep_killed_sessions(path, "a recording").empty());  // once only
}

// A session killed before it wrote anything left an empty file, which goes without a word.
TEST(KeptTakes, AnEmptyLeftoverIsRemoved) {
    const test_support::TempDir dir;
    const std::string path = dir.path("take.mid");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No message is added and keep is not called before the kill.
        const kit::SessionRecording recording(path);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(kit::keep_killed_sessions(path, "a recording").empty());
    // Neither the leftover, a kept copy nor take.mid itself may be in the folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
