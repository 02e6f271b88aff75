// Files written beside their target: what the name holds whenever the writer stops, pipes that
// cannot hold the writer, and the files killed writers left.
#include "output_file/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(output::File& file, const std::string& text) {
    ASSERT_TRUE(file.write(text.data(), text.size())) << std::strerror(errno);
}

// The name holds the earlier file until the commit, and again when the writer gives up.
TEST(OutputFile, TheNameHoldsTheEarlierFileUntilTheNewOneIsWhole) {
    const TempDir dir;
    const std::string path = dir.path("take.mid");
    std::ofstream(path) << "earlier";
    {
        output::File file(path);
        put(file, "half");
        EXPECT_EQ(contents(path), "earlier");
        EXPECT_EQ(output::leftovers(path), std::vector<std::string>{});  // held by a live writer
    }
    EXPECT_EQ(contents(path), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    output::File file(path);
    put(file, "whole");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents(path), "whole");
}

// A link is kept and the file it leads to replaced, with that file's permissions.
TEST(OutputFile, ALinkLeadsToTheFileReplaced) {
    const TempDir dir;
    const std::string real = dir.path("real.wav"), link = dir.path("link.wav");
    std::ofstream(real) << "earlier";
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, link);
    output::File file(link);
    put(file, "new");
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(real), "new");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
}

TEST(OutputFile, WhatCannotBeOpenedSaysWhy) {
    const TempDir dir;
    fs::create_symlink("loop", dir.path("loop"));
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.str(), EISDIR},
        {dir.path("missing/x.mp4"), ENOENT},
        {dir.path("loop/x.mp4"), ELOOP},
        {dir.path(std::string(300, 'x') + "/x.mp4"), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        try {
            output::File file(c.path);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.path;
            EXPECT_EQ(std::string(e.what()), c.path + ": " + std::strerror(c.error));
        }
    }
}

// A FIFO is never opened for reading, so one with no reader is refused at once; one whose
// reader stops reading holds a write only while the writer is patient.
TEST(OutputFile, APipeNeverHoldsTheWriter) {
    const TempDir dir;
    const std::string fifo = dir.path("f.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        output::File file(fifo);
        ADD_FAILURE() << "a FIFO without a reader was opened";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENXIO);
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    output::File file(fifo);
    EXPECT_TRUE(file.straight());
    EXPECT_FALSE(file.seekable());
    int asked = 0;
    file.set_patience([&] { return ++asked < 3; });
    const std::string more(1 << 20, 'x');  // more than the pipe holds
    EXPECT_FALSE(file.write(more.data(), more.size()));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(asked, 3);
    char first[4] = {};
    EXPECT_EQ(::read(reader, first, sizeof first), 4);  // what fitted went through
    ::close(reader);
}

// A writer killed before its commit leaves its temporary file, which is told from one being
// written by its lock; other files beside the target are never taken for one.
TEST(OutputFile, AKilledWritersFileIsALeftover) {
    const TempDir dir;
    const std::string path = dir.path("v.mp4");
    std::ofstream(dir.path(".v.mp4.notmine")) << "x";
    std::ofstream(dir.path(".v.mp4.ABC123.old")) << "x";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        output::File file(path);
        (void)file.write("part", 4);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const output::File live(path);
    const std::vector<std::string> left = output::leftovers(path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0], live.written_path());
    EXPECT_EQ(contents(left[0]), "part");
    EXPECT_FALSE(fs::exists(path));
}

TEST(OutputFile, SameFileByNameOrByLink) {
    const TempDir dir;
    const std::string a = dir.path("a.mid");
    std::ofstream(a) << "x";
    std::ofstream(dir.path("other.mid")) << "x";
    ASSERT_EQ(::link(a.c_str(), dir.path("hard.mid").c_str()), 0);
    fs::create_symlink(a, dir.path("soft.mid"));
    const struct {
        std::string other;
        bool same;
    } cases[] = {
        {a, true},
        {dir.path("hard.mid"), true},
        {dir.path("soft.mid"), true},
        {dir.path("../") + dir.path().filename().string() + "/a.mid", true},
        {dir.path("other.mid"), false},
        {dir.path("new.mid"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(output::same_file(a, c.other), c.same) << c.other;
    EXPECT_TRUE(output::same_file(dir.path("new.mid"), dir.path("./new.mid")));
}

}  // namespace
