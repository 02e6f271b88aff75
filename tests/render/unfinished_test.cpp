// Renders that end badly: killed at any moment, writing into FIFOs whose other end does
// nothing, into folders that cannot be looked into, and over the files they read.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "media.h"
#include "output_file/output_file.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "support.h"
#include "tests/support/temp_dir.h"

namespace render_test {
namespace {

using test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

#define REQUIRE_SOUNDFONT()                                                        \
    do {                                                                           \
        if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no soundfont"; \
    } while (false)

std::string demo_song() {
    return (demo_dir() / "demo.mid").string();
}

// Waits, within a bound, until the file being written for `target` has grown past `bytes`.
void wait_for_growth(const fs::path& target, std::uintmax_t bytes) {
    for (int i = 0; i < 3000 && test_support::size_being_written(target) <= bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// SIGKILL at moments from the start to the finishing of the files: the names hold the earlier
// video and nothing else, and the next render removes what the killed one left and puts
// whole files in place.
TEST(RenderKilled, TheNamesHoldTheEarlierFileOrNothingAndTheNextRunCleansUp) {
    REQUIRE_SOUNDFONT();
    const TempDir dir;
    const std::string video = dir.path("v.mp4"), wav = dir.path("s.wav"), trace = dir.path("t");
    ASSERT_EQ(run_render({"--until", "1", "-o", video, demo_song()}, demo_dir()).status, 0);
    const std::int64_t earlier_frames = decode_media(video).frames;
    ASSERT_GT(earlier_frames, 0);
    const struct {
        std::uintmax_t at_bytes;  // of the video being written
        int ms_after_ctrl_c;      // -1: no Ctrl-C first; else killed while finishing
    } moments[] = {{0, -1}, {300'000, -1}, {3'000'000, -1}, {1'000'000, 0}, {1'000'000, 30}};
    for (const auto& m : moments) {
        SCOPED_TRACE(std::to_string(m.at_bytes) + " " + std::to_string(m.ms_after_ctrl_c));
        test_support::RunningProgram run(
            render_binary(),
            {"--passes", "20", "-o", video, "-o", wav, "--trace", trace, demo_song()},
            run_setup(demo_dir()));
        wait_for_growth(video, m.at_bytes);
        if (m.ms_after_ctrl_c >= 0) {
            run.signal(SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(m.ms_after_ctrl_c));
        }
        run.signal(SIGKILL);
        const Result r = run.wait();
        if (m.ms_after_ctrl_c >= 0 && r.status == 130) {  // finished before the kill
            EXPECT_TRUE(decode_media(video).opened);
            continue;
        }
        EXPECT_EQ(r.status, 128 + SIGKILL);
        const Media m_after = decode_media(video);
        ASSERT_TRUE(m_after.opened);
        EXPECT_EQ(m_after.frames, earlier_frames);
        EXPECT_FALSE(fs::exists(wav));
        EXPECT_FALSE(fs::exists(trace));
    }
    fs::create_directories(dir.path("frames"));
    const std::string killed_frame = dir.path("frames/.00003.png.Zz9Yy8");
    std::ofstream(killed_frame) << "half a picture";
    const Result next = run_render({"--until", "1", "-o", video, "-o", wav, "--trace", trace, "-o",
                                    dir.path("frames/%05d.png"), demo_song()},
                                   demo_dir());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_THAT(next.err, HasSubstr("of a render that was killed"));
    for (const std::string& name : {video, wav, trace}) {
        EXPECT_TRUE(output::leftovers(name).empty()) << name;
        EXPECT_TRUE(fs::exists(name)) << name;
    }
    EXPECT_FALSE(fs::exists(killed_frame));
    EXPECT_TRUE(decode_media(video).opened);
    EXPECT_GE(static_cast<double>(read_sound(wav).samples.size()) / 2 / 44100, 1.0);
}

// An output FIFO that nothing reads, or a recording FIFO that nothing writes, is refused at
// once with the reason, never waited for (the run's time limit kills one that waits).
TEST(RenderPipes, AFifoWithNothingAtTheOtherEndIsRefusedAtOnce) {
    const TempDir dir;
    const struct {
        std::string name;
        std::vector<std::string> options;
        std::string reason;
    } cases[] = {
        {"f.wav", {"-o"}, "No such device or address"},
        {"f.mkv", {"-o"}, "No such device or address"},
        {"f.txt", {"--trace"}, "No such device or address"},
        {"f.wav", {"--audio"}, "nothing writes to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.name);
        const std::string fifo = dir.path(c.name);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> args = {"--until", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(fifo);
        if (c.options[0] == "--audio") args.insert(args.end(), {"-o", dir.path("out.wav")});
        args.push_back(demo_song());
        test_support::RunSetup setup = run_setup(demo_dir());
        setup.time_limit = std::chrono::seconds(20);
        const Result r = test_support::run_process(render_binary(), args, setup);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr("cannot "));
        EXPECT_THAT(r.err, HasSubstr(fifo + ": "));
        EXPECT_THAT(r.err, HasSubstr(": " + c.reason));
    }
}

// The other end of a FIFO, held open by a thread of the test: it reads (or writes) a little,
// then nothing more until it is let go.
class StalledEnd {
  public:
    StalledEnd(const std::string& fifo, bool reads, const std::string& bytes_to_write)
        : thread_([this, fifo, reads, bytes_to_write] {
              const int fd = ::open(fifo.c_str(), reads ? O_RDONLY : O_WRONLY);
              if (fd < 0) return;
              char buffer[1000];
              const bool moved =
                  reads ? ::read(fd, buffer, sizeof buffer) > 0
                        : ::write(fd, bytes_to_write.data(), bytes_to_write.size()) > 0;
              moved_ = moved;
              while (!let_go_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
              ::close(fd);
          }) {}
    ~StalledEnd() {
        let_go_ = true;
        thread_.join();
    }
    StalledEnd(const StalledEnd&) = delete;
    StalledEnd& operator=(const StalledEnd&) = delete;
    [[nodiscard]] bool moved() const { return moved_; }

  private:
    std::atomic<bool> moved_{false}, let_go_{false};
    std::thread thread_;
};

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A reader that stops reading, or a writer of the recording that stops writing, holds the run
// only until a stop signal: Ctrl-C still ends it with its usual status.
TEST(RenderPipes, AnEndThatStopsMovingStillLetsCtrlCEndTheRun) {
    REQUIRE_SOUNDFONT();
    const TempDir dir;
    const std::string recording = dir.path("a.wav");
    ASSERT_EQ(run_render({"--until", "2", "-o", recording, demo_song()}, demo_dir()).status, 0);
    const std::string some_sound = file_bytes(recording).substr(0, 50'000);
    const struct {
        std::string name, option;
    } cases[] = {{"f.wav", "-o"}, {"f.mkv", "-o"}, {"f.txt", "--trace"}, {"in.wav", "--audio"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + " " + c.name);
        const std::string fifo = dir.path(c.name);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const bool audio = c.option == "--audio";
        const StalledEnd other_end(fifo, !audio, some_sound);
        std::vector<std::string> args = {"--passes", "50", c.option, fifo};
        if (audio) args.insert(args.end(), {"-o", dir.path("out.wav")});
        args.push_back(demo_song());
        test_support::RunSetup setup = run_setup(demo_dir());
        setup.time_limit = std::chrono::seconds(30);
        test_support::RunningProgram run(render_binary(), args, setup);
        for (int i = 0; i < 2000 && !other_end.moved(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(other_end.moved());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // now it waits
        run.signal(SIGINT);
        const Result r = run.wait();
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_THAT(r.err, HasSubstr("stopped by Ctrl-C"));
        if (!audio) {
            EXPECT_THAT(r.err, HasSubstr(fifo + ": its reader took no more"));
        }
    }
}

// What the file system refuses is a message and status 4, for every kind of output.
TEST(RenderFailures, FoldersThatCannotBeLookedIntoAreMessages) {
    const TempDir dir;
    fs::create_symlink("loop", dir.path("loop"));
    const std::string long_name = dir.path(std::string(300, 'x'));
    fs::create_directories(dir.path("locked"));
    fs::permissions(dir.path("locked"), fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);
    const struct {
        std::string folder, reason;
    } folders[] = {
        {dir.path("loop"), "Too many levels of symbolic links"},
        {long_name, "File name too long"},
        {dir.path("locked"), "Permission denied"},
    };
    const struct {
        std::string option, name;
    } outputs[] = {
        {"-o", "%05d.png"}, {"--snapshot", "a.png"}, {"--trace", "t.txt"}, {"-o", "v.wav"}};
    // Root may look into any folder: the renderer runs as a user of no rights.
    const TempDir copies;
    OrdinaryUser user = as_ordinary_user(copies.path());
    const bool locked_out = !user.program.empty();  // else root, with no way to be another user
    if (!locked_out) user = {render_binary(), {}, demo_dir(), {}};
    for (const auto& f : folders)
        for (const auto& o : outputs) {
            const std::string path = f.folder + "/" + o.name;
            SCOPED_TRACE(path);
            if (!locked_out && f.reason == "Permission denied") continue;
            const std::string value = o.option == "--snapshot" ? "0.1:" + path : path;
            std::vector<std::string> args = user.args;
            args.insert(args.end(),
                        {"--until", "1", o.option, value, (user.demo / "demo.mid").string()});
            const Result r = test_support::run_process(user.program, args,
                                                       run_setup(user.demo, user.environment));
            EXPECT_EQ(r.status, 4) << r.err;
            EXPECT_THAT(r.err, HasSubstr(": " + f.reason));
            EXPECT_THAT(r.err, Not(HasSubstr("terminate")));
        }
    fs::permissions(dir.path("locked"), fs::perms::all);
}

// The soundfont is never written over, whether the run makes sound or not, and whether it
// was named or found.
TEST(RenderInputs, TheSoundfontIsNeverAnOutput) {
    const TempDir dir;
    fs::create_directories(dir.path("data/sounds/sf2"));
    const std::string named = dir.path("sf.sf2"), found = dir.path("data/sounds/sf2/any.sf2");
    std::ofstream(named) << "a soundfont";
    std::ofstream(found) << "a soundfont";
    const struct {
        std::vector<std::string> options;
        std::string soundfont;
    } cases[] = {
        {{"--soundfont", named, "--trace", named}, named},
        {{"--soundfont", named, "--no-audio", "-o", dir.path("v.mp4"), "--trace", named}, named},
        {{"--trace", found}, found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> args = {"--until", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(demo_song());
        test_support::RunSetup setup = run_setup(demo_dir());
        setup.environment.push_back({"XDG_DATA_HOME", dir.path("data")});
        setup.environment.push_back({"XDG_DATA_DIRS", dir.path("none")});
        const Result r = test_support::run_process(render_binary(), args, setup);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("would overwrite the soundfont"));
        EXPECT_EQ(file_bytes(c.soundfont), "a soundfont");
    }
}

}  // namespace
}  // namespace render_test
