/*
 * Checks where open_data_file looks for a file and how long a path it accepts, first with a table
 * of lookups and then with a folder mounted as a drive. The result depends on two things shared by
 * the whole process, the PADSTAGE variable and the current directory, so each lookup sets both
 * through scoped objects before it opens the file. A successful open is confirmed by the file's
 * one byte, a refused one by errno.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "pc/core/machine.h"
#include "pc/sim/machine.h"
#include "picture/picture.h"
#include "tests/picture/fixtures.h"

namespace {

using fixtures::TempDir;

// Enters a directory for the length of a scope and then goes back. The directories entered must
// outlive the object, as the TempDir objects outside the loop do.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }
    // A copy would change the current directory a second time when it is destroyed.
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    std::filesystem::path old_;
};

struct Lookup {
    const char* what;
    std::optional<std::string> padstage;
    bool from_data_dir;  // the current directory is the data directory, else an empty one
    std::string name;
    int error;  // 0 when the file opens
};

TEST(OpenDataFile, LooksInThePadstageDirectoryOnlyOrTakesTheBareName) {
    pc::sim::Machine machine;
    TempDir data;
    TempDir elsewhere;
    data.write("a.rix", fixtures::text("x"));
    std::filesystem::create_directory(data.path() / "sub");
    const std::string dir = data.path().string();
    // The directory, one separator and this name make 59 characters: a directory of 20 leaves 38
    // for the name. The directory must have fewer than 59 characters, as the unsigned subtraction
    // would wrap otherwise.
    const std::string fits(59 - dir.size() - 1, 'n');
    data.write(fits, fixtures::text("x"));

    const Lookup cases[] = {
        {"unset: bare name", std::nullopt, true, "a.rix", 0},
        {"empty: bare name", "", true, "a.rix", 0},
        {"directory without separator", dir, false, "a.rix", 0},
        {"directory with separator", dir + "/", false, "a.rix", 0},
        {"no second try in the current directory", elsewhere.path().string(), true, "a.rix",
         ENOENT},
        {"missing file", dir, false, "missing.rix", ENOENT},
        {"a directory is no data file", dir, false, "sub", EISDIR},
        {"exactly 59 characters", dir, false, fits, 0},
        {"60 characters", dir, false, fits + "n", ENAMETOOLONG},
        {"60 characters with a trailing separator", dir + "/", false, fits + "n", ENAMETOOLONG},
        {"bare name of 60 characters", std::nullopt, true, std::string(60, 'n'), ENAMETOOLONG},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::ScopedDataDir padstage(c.padstage);
        ScopedCwd cwd(c.from_data_dir ? data.path() : elsewhere.path());
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        errno = 0;
        std::FILE* f = open_data_file(c.name.c_str(), "rb");
        if (c.error == 0) {
            ASSERT_NE(f, nullptr) << std::strerror(errno);
            EXPECT_EQ(std::fgetc(f), 'x');
            std::fclose(f);
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_TRUE(machine.stderr_text().empty());
}

// The band's folder mounted as drive D:, as the front ends mount it: however long the folder, the
// program's path is the drive's root and the name, within its 59 characters.
TEST(OpenDataFile, AMountedFolderOfAnyLengthIsShortForTheProgram) {
    pc::sim::Machine machine;
    TempDir data;
    const std::filesystem::path folder = data.path() / std::string(200, 'f');
    std::filesystem::create_directory(folder);
    // The root "D:\" takes 3 of the 59 characters, which leaves 56 for the name.
    const std::string fits(59 - 3, 'n');
    // The name that is one character too long exists as well, so its failure below comes from the
    // length and not from a missing file.
    for (const std::string& name : {std::string("a.rix"), fits, fits + "n"})
        std::ofstream(folder / name) << 'x';
    fixtures::ScopedDataDir padstage(folder.string());
    pc::mount_folder_variable("PADSTAGE", 'D');
    ASSERT_STREQ(std::getenv("PADSTAGE"), "D:\\");

    for (const std::string& name : {std::string("a.rix"), fits}) {
        std::FILE* f = open_data_file(name.c_str(), "rb");
        ASSERT_NE(f, nullptr) << name << ": " << std::strerror(errno);
        EXPECT_EQ(std::fgetc(f), 'x');
        std::fclose(f);
    }
    errno = 0;
    EXPECT_EQ(open_data_file((fits + "n").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    pc::mount_folder('D', "");
    EXPECT_TRUE(machine.stderr_text().empty());
}

}  // namespace
