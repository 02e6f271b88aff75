// A run's files put in place all or none, also when putting one of them in place fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <thread>

#include "output_files.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using padpic::OutputFiles;
using test_support::read_file;
using test_support::text;

std::size_t entries_in(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

// The second of three files cannot take its place (a folder stands there by then): the first,
// already replaced, is put back as it was, the third never appears, and nothing else is left.
TEST(OutputFiles, AFailedCommitPutsBackWhatItReplaced) {
    const test_support::TempDir dir;
    const fs::path a = dir.path() / "a.rix", b = dir.path() / "b.rix", c = dir.path() / "c.stg";
    test_support::write_file(a, text("the old a"));
    {
        OutputFiles files(true);
        files.add(a, text("the new a"));
        files.add(b, text("the new b"));
        files.add(c, text("the new c"));
        fs::create_directories(b / "in the way");
        EXPECT_THROW(files.commit(), std::runtime_error);
    }
    EXPECT_EQ(read_file(a), text("the old a"));
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(entries_in(dir.path()), 2u) << "a.rix and the folder b.rix only";
}

// What a killed run left beside a target goes with the next run that writes it; look-alikes
// of other names stay.
TEST(OutputFiles, StaleTemporaryFilesOfAKilledRunAreRemoved) {
    const test_support::TempDir dir;
    for (const char* name : {".a.rix.Xy12Zq", ".a.rix.AbCdEf.old", ".a.rix.short", ".b.rix.Xy12Zq"})
        test_support::write_file(dir.path() / name, text("left"));
    OutputFiles files(false);
    files.add(dir.path() / "a.rix", text("a"));
    files.commit();
    EXPECT_FALSE(fs::exists(dir.path() / ".a.rix.Xy12Zq"));
    EXPECT_FALSE(fs::exists(dir.path() / ".a.rix.AbCdEf.old"));
    EXPECT_TRUE(fs::exists(dir.path() / ".a.rix.short"));
    EXPECT_TRUE(fs::exists(dir.path() / ".b.rix.Xy12Zq"));
}

// A run that is not committed removes the folders it made, and only those.
TEST(OutputFiles, AFolderMadeForARunThatFailsIsRemoved) {
    const test_support::TempDir dir;
    {
        OutputFiles files(false);
        files.make_folder(dir.path() / "band" / "inner");
        files.add(dir.path() / "band" / "inner" / "a.rix", text("a"));
    }
    EXPECT_EQ(entries_in(dir.path()), 0u);
    {
        OutputFiles files(false);
        files.make_folder(dir.path() / "band");
        files.add(dir.path() / "band" / "a.rix", text("a"));
        files.commit();
    }
    EXPECT_EQ(read_file(dir.path() / "band" / "a.rix"), text("a"));
}

// A band of many files replacing another, in a child killed `delay` after it starts putting
// them in place (never, when negative); returns how long the commit took when it was not.
std::chrono::microseconds replace_band(const fs::path& folder, int files,
                                       std::chrono::microseconds delay) {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        OutputFiles out(true);
        for (int i = 0; i < files; ++i)
            out.add(folder / ("pad" + std::to_string(i) + ".rix"),
                    text("new " + std::to_string(i)));
        const auto start = std::chrono::steady_clock::now();
        (void)!::write(ready[1], "x", 1);
        out.commit();
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const long long us = took.count();
        (void)!::write(ready[1], &us, sizeof us);
        _exit(0);
    }
    ::close(ready[1]);
    char go = 0;
    (void)!::read(ready[0], &go, 1);
    long long took = 0;
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
    } else {
        (void)!::read(ready[0], &took, sizeof took);
    }
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::chrono::microseconds(took);
}

// SIGKILL at many moments while a band replaces another: the folder holds the whole old band
// or the whole new one once the next run has looked at it, with nothing of the commit left.
TEST(OutputFiles, AKillWhileReplacingLeavesTheOldBandOrTheNew) {
    const test_support::TempDir dir;
    constexpr int kFiles = 24;
    const auto old_band = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
        for (int i = 0; i < kFiles; ++i)
            test_support::write_file(dir.path() / ("pad" + std::to_string(i) + ".rix"),
                                     text("old " + std::to_string(i)));
    };
    old_band();
    const std::chrono::microseconds took =
        replace_band(dir.path(), kFiles, std::chrono::microseconds(-1));
    int interrupted = 0;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        old_band();
        replace_band(dir.path(), kFiles, took * step / 32);
        interrupted += fs::exists(dir.path() / ".padstage-pic.journal");
        padpic::complete_killed_commit(dir.path());
        int old_files = 0, new_files = 0;
        for (int i = 0; i < kFiles; ++i) {
            const auto b = read_file(dir.path() / ("pad" + std::to_string(i) + ".rix"));
            old_files += b == text("old " + std::to_string(i));
            new_files += b == text("new " + std::to_string(i));
        }
        EXPECT_TRUE(old_files == kFiles || new_files == kFiles)
            << old_files << " old, " << new_files << " new";
        EXPECT_FALSE(fs::exists(dir.path() / ".padstage-pic.journal"));
    }
    EXPECT_GT(interrupted, 0) << "no kill fell while the files were being put in place";
}

}  // namespace
