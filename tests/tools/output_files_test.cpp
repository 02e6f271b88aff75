// A run's files put in place all or none, also when putting one of them in place fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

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

}  // namespace
