// Drives mounted over host folders: which paths the file services take to which host file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/core/machine.h"
#include "pc/files.h"
#include "pc/sim/machine.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A folder whose path is 200 characters long, under `base`.
fs::path long_folder(const fs::path& base) {
    const std::size_t room = 200 - base.string().size() - 1;
    fs::path folder = base / std::string(room, 'p');
    fs::create_directories(folder / "sub");
    return folder;
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// What the first byte of the file that `path` opens is, or the error.
std::string opened(const char* path) {
    errno = 0;
    std::FILE* file = nullptr;
    const pc::Opened how = pc::dos_open_bounded(path, 1 << 20, &file);
    std::FILE* plain = pc::dos_open(path, "rb");
    if (how != pc::Opened::file) {
        EXPECT_EQ(plain, nullptr) << path;
        if (plain != nullptr) std::fclose(plain);
        return how == pc::Opened::failed ? std::strerror(errno) : "not a file";
    }
    const int first = std::fgetc(file);
    std::fclose(file);
    EXPECT_NE(plain, nullptr) << path;
    if (plain != nullptr) {
        EXPECT_EQ(std::fgetc(plain), first) << path;
        std::fclose(plain);
    }
    return std::string(1, static_cast<char>(first));
}

class Drives : public testing::Test {
  protected:
    void TearDown() override { pc::mount_folder('D', ""); }
    pc::sim::Machine machine_;
    test_support::TempDir dir_;
};

TEST_F(Drives, PathsOnAMountedDriveNameFilesInItsFolder) {
    const fs::path folder = long_folder(dir_.path());
    write(folder / "kick.rix", "k");
    write(folder / "sub" / "snare.rix", "s");
    write(dir_.path() / "D:kick.rix", "h");  // a host name that looks like a drive's
    pc::mount_folder('D', folder.string());
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.path());

    const struct {
        const char* path;
        std::string first;
    } cases[] = {
        {"D:\\kick.rix", "k"},
        {"d:\\kick.rix", "k"},
        {"D:/kick.rix", "k"},
        {"D:kick.rix", "k"},
        {"D:\\sub\\snare.rix", "s"},
        {"D:\\sub/snare.rix", "s"},
        {"D:\\", std::strerror(EISDIR)},
        {"D:\\missing.rix", std::strerror(ENOENT)},
        {"E:\\kick.rix", std::strerror(ENOENT)},  // not mounted: a host name
    };
    for (const auto& c : cases) EXPECT_EQ(opened(c.path), c.first) << c.path;
    pc::mount_folder('D', "");
    EXPECT_EQ(opened("D:kick.rix"), "h");  // unmounted, the host's own name again
    fs::current_path(cwd);
    EXPECT_EQ(machine_.stderr_text(), "");
}

TEST_F(Drives, AFolderVariableBecomesTheDrivesRoot) {
    const fs::path folder = long_folder(dir_.path());
    write(folder / "kick.rix", "k");
    ::setenv("PADSTAGE_DRIVE_TEST", folder.c_str(), 1);
    pc::mount_folder_variable("PADSTAGE_DRIVE_TEST", 'D');
    EXPECT_STREQ(::getenv("PADSTAGE_DRIVE_TEST"), "D:\\");
    EXPECT_EQ(pc::mounted_folder('D'), folder.string());
    EXPECT_EQ(opened("D:\\kick.rix"), "k");

    // Unset or empty: nothing is mounted and the variable stays.
    pc::mount_folder('D', "");
    ::setenv("PADSTAGE_DRIVE_TEST", "", 1);
    pc::mount_folder_variable("PADSTAGE_DRIVE_TEST", 'D');
    EXPECT_STREQ(::getenv("PADSTAGE_DRIVE_TEST"), "");
    ::unsetenv("PADSTAGE_DRIVE_TEST");
    pc::mount_folder_variable("PADSTAGE_DRIVE_TEST", 'D');
    EXPECT_EQ(::getenv("PADSTAGE_DRIVE_TEST"), nullptr);
    EXPECT_EQ(pc::mounted_folder('D'), "");
}

}  // namespace
