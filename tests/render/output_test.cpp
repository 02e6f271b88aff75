// padstage-render's outputs on material the build makes (the demo song and band) and songs
// written here: video and sound files decoded back with the FFmpeg libraries, frame
// sequences, snapshots, and runs ended by signals and failed writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <thread>

#include "media.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "support.h"
#include "tests/support/sanitizers.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr double kVgaRate = 25'175'000.0 / (800 * 449);
constexpr Rate kVgaRational = {125'875, 1796};

#define REQUIRE_SOUNDFONT()                                                        \
    do {                                                                           \
        if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no soundfont"; \
    } while (false)

double rate_of(Rate r) {
    return static_cast<double>(r.num) / r.den;
}

double seconds_of(const Sound& s) {
    return s.sample_rate == 0 ? 0 : static_cast<double>(s.samples.size()) / 2 / s.sample_rate;
}

// When the sound ends, on the clock of the picture (whose first frame may come after an
// encoder's first samples, which carry none of the sound).
double sound_end(const Media& m) {
    return m.sound.start_seconds + seconds_of(m.sound) - m.video_start;
}

// Picture and sound end together: the last frame lasts past the sound's end by less than a
// frame, give or take the few milliseconds by which Matroska's clock shows an encoder's
// start-up delay.
constexpr double kMatroskaSlack = 0.008;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// When the run ended, from the last line of its trace ("TIME exit STATUS"): the program's closing
// work after the key takes machine time too.
double exit_seconds(const fs::path& trace) {
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return std::stod(last) / 1e6;
}

// The demo song, with these options first.
Result render_demo(std::vector<std::string> args) {
    args.push_back((demo_dir() / "demo.mid").string());
    return run_render(args, demo_dir());
}

struct Scratch {
    fs::path dir = fs::temp_directory_path() /
                   ("padstage-outputs-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Scratch() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    [[nodiscard]] std::string operator/(const std::string& name) const {
        return (dir / name).string();
    }
};

// ---------------------------------------------------------------------------------------------

struct VideoCase {
    std::string file;
    std::vector<std::string> options;
    std::string video, pixels, audio;
    Rate rate;  // exact where the container keeps it, else 0/1
    double fps;
    std::string profile;
    int level;  // H.264's level times ten; VP9 has none
};

TEST(RenderVideoFiles, ConstantFrameRateWithTheSoundInStep) {
    REQUIRE_SOUNDFONT();
    const std::string k444 = "High 4:4:4 Predictive";
    const VideoCase cases[] = {
        {"a.mp4", {}, "h264", "yuv420p", "aac", kVgaRational, kVgaRate, "High", 42},
        {"b.mkv", {"--scale=2", "--fps=30"}, "h264", "yuv420p", "aac", {}, 30, "High", 30},
        {"c.mkv",
         {"--scale=2", "--lossless-audio"},
         "h264",
         "yuv420p",
         "flac",
         {},
         kVgaRate,
         "High",
         31},
        {"d.webm", {"--scale=2"}, "vp9", "yuv420p", "opus", {}, kVgaRate, "Profile 0", -99},
        {"e.webm",
         {"--yuv444", "--scale=2"},
         "vp9",
         "yuv444p",
         "opus",
         {},
         kVgaRate,
         "Profile 1",
         -99},
        {"f.mp4",
         {"--scale=2", "--yuv444", "--fps=50"},
         "h264",
         "yuv444p",
         "aac",
         {50, 1},
         50,
         k444,
         31},
        {"g.mp4", {"--scale=2", "--fps=60"}, "h264", "yuv420p", "aac", {60, 1}, 60, "High", 31},
        // Rates given as a fraction or a decimal are kept exact.
        {"h.mp4",
         {"--scale=2", "--fps=30000/1001"},
         "h264",
         "yuv420p",
         "aac",
         {30000, 1001},
         30000.0 / 1001,
         "High",
         30},
        {"i.mp4",
         {"--scale=2", "--fps=23.976"},
         "h264",
         "yuv420p",
         "aac",
         {2997, 125},
         23.976,
         "High",
         30},
        {"j.mov",
         {"--scale=2"},
         "prores",
         "yuv444p12le",
         "pcm_s16le",
         kVgaRational,
         kVgaRate,
         "4444",
         -99},
    };
    const Scratch scratch;
    // The key at 3 s, and a quarter of a second of the sound ringing out after the exit.
    constexpr double kSeconds = 3.25;
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--until", "3", "--tail=0.25", "-o", scratch / c.file});
        const Result r = render_demo(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Media m = decode_media(scratch / c.file);
        ASSERT_TRUE(m.opened);
        EXPECT_EQ(m.video_codec, c.video);
        EXPECT_EQ(m.pixel_format, c.pixels);
        EXPECT_EQ(m.audio_codec, c.audio);
        EXPECT_EQ(m.profile, c.profile);
        EXPECT_EQ(m.level, c.level);
        const bool halved = c.options.end() !=
                            std::find(c.options.begin(), c.options.end(), std::string("--scale=2"));
        EXPECT_EQ(m.width, halved ? 640 : 1280);
        EXPECT_EQ(m.height, halved ? 480 : 960);
        EXPECT_EQ(m.r_frame_rate, m.avg_frame_rate);
        if (c.rate.num != 0) {
            EXPECT_EQ(m.r_frame_rate, c.rate);
        }
        EXPECT_NEAR(rate_of(m.avg_frame_rate), c.fps, 1e-3);
        EXPECT_NEAR(static_cast<double>(m.frames), std::ceil(kSeconds * c.fps), 1.0);
        EXPECT_NEAR(sound_end(m), kSeconds, 0.03);
        EXPECT_NEAR(m.video_seconds, sound_end(m), 1 / c.fps + kMatroskaSlack);
    }
}

// The screen's first and last hits of a song of more than four minutes: each struck picture
// is on the frame of its drum sample, at the end as at the start.
TEST(RenderVideoFiles, ALongSongKeepsPictureAndSoundOnOneClock) {
    REQUIRE_SOUNDFONT();
    TestBand band;
    const fs::path song = band.dir() / "long.mid";
    std::vector<double> hits = {2};
    for (double t = 30; t <= 210; t += 30) hits.push_back(t);
    hits.push_back(241.5);
    write_drum_song(song, hits, 38, 243);
    const fs::path video = band.dir() / "long.mp4";
    const fs::path trace = band.dir() / "trace.txt";
    const Result r = run_render(
        {"--tail=0", "--scale=2", "-o", video.string(), "--trace", trace.string(), song.string()},
        band.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    if (!test_support::kSanitized) {
        EXPECT_LT(r.peak_kib, 300 * 1024);
    }

    // When the program sent the note-ons (of velocity 100) and when the run ended.
    std::vector<double> note_ons;
    const std::vector<TraceLine> lines = read_trace(trace);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i].word == "um" && lines[i].args == std::vector<std::string>{"16", "99"} &&
            lines[i + 2].args == std::vector<std::string>{"16", "64"})
            note_ons.push_back(lines[i].us / 1e6);
    ASSERT_EQ(note_ons.size(), hits.size());
    const double end = lines.back().us / 1e6;
    ASSERT_GT(end, 240);

    const double frame = 1 / kVgaRate;
    std::vector<std::int64_t> wanted;
    for (double t : {note_ons.front(), note_ons.back()}) {
        const auto first_struck = static_cast<std::int64_t>(std::ceil(t * kVgaRate));
        wanted.push_back(first_struck - 1);
        wanted.push_back(first_struck);
    }
    const Media m = decode_media(video, [&](std::int64_t k) {
        return std::find(wanted.begin(), wanted.end(), k) != wanted.end();
    });
    EXPECT_EQ(m.r_frame_rate, kVgaRational);
    EXPECT_EQ(m.avg_frame_rate, kVgaRational);
    EXPECT_NEAR(static_cast<double>(m.frames), std::ceil(end * kVgaRate), 1.0);
    EXPECT_NEAR(sound_end(m), end, 0.03);
    EXPECT_NEAR(m.video_seconds, sound_end(m), frame);
    ASSERT_EQ(m.kept.size(), wanted.size());

    const int x = TestBand::pad_x(38) * 2 + 16, y = TestBand::pad_y(38) * 12 / 5 + 19;
    const Sound& s = m.sound;
    for (std::size_t i = 0; i < 2; ++i) {
        const double t = i == 0 ? note_ons.front() : note_ons.back();
        SCOPED_TRACE("the hit at " + std::to_string(t) + " s");
        const std::uint8_t* before = m.kept[2 * i].second.at(x, y);
        const std::uint8_t* struck = m.kept[2 * i + 1].second.at(x, y);
        EXPECT_GT(before[0], 200);  // picture A, red
        EXPECT_LT(before[1], 60);
        EXPECT_GT(struck[1], 200);  // picture B, green
        EXPECT_LT(struck[0], 60);
        // The sample's onset: silence for the second before, sound within a frame of the hit.
        const double offset = s.start_seconds - m.video_start;
        const auto from = static_cast<std::size_t>((t - 1 - offset) * s.sample_rate);
        std::size_t onset = from;
        while (onset * 2 < s.samples.size() && std::abs(s.samples[onset * 2]) < 1e-3) ++onset;
        const double onset_s = offset + static_cast<double>(onset) / s.sample_rate;
        EXPECT_NEAR(onset_s, t, frame);
    }
}

// The video is encoded in pieces at once, each begun with a key frame: on a screen that stands
// still they begin only where one encoder would have put its key frames anyway.
TEST(RenderVideoFiles, PiecesAddNoKeyFramesToAStillScreen) {
    REQUIRE_SOUNDFONT();
    TestBand band;
    const fs::path song = band.dir() / "quiet.mid";
    write_drum_song(song, {}, 38, 13);
    const fs::path video = band.dir() / "quiet.mp4";
    const Result r =
        run_render({"--until", "12", "--tail=0", "-o", video.string(), song.string()}, band.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    const Media m = decode_media(video);
    EXPECT_EQ(m.frames, 842);
    EXPECT_EQ(m.key_frames, (std::vector<std::int64_t>{0, 250, 500, 750}));
}

// Pads of one-pixel stripes (rows on the left, columns on the right): every output pixel must
// show the colour of the VGA pixel under its centre. In 4:2:0 video at the default size the
// colour samples next to a block's centre cover that block alone, so the centres keep theirs.
TEST(RenderVideoFiles, OnePixelLinesKeepTheirColour) {
    REQUIRE_SOUNDFONT();
    TestBand band;
    constexpr int kSize = 16, kX = 100, kY = 60;
    std::vector<std::uint8_t> rows(kSize * kSize), columns(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            rows[y * kSize + x] = y % 2 == 1 ? 2 : 1;
            columns[y * kSize + x] = x % 2 == 1 ? 3 : 1;
        }
    band.write_picture("rows.rix", kSize, kSize, rows);
    band.write_picture("columns.rix", kSize, kSize, columns);
    std::ofstream(band.dir() / "lines.stg")
        << ":stage.rix rows.rix rows.rix 10 40 " << kX << ' ' << kY
        << " columns.rix columns.rix 10 41 " << kX + kSize << ' ' << kY << '\n';
    const fs::path song = band.dir() / "quiet.mid";
    write_drum_song(song, {}, 38, 3);
    const Scratch scratch;
    const std::uint8_t colours[4][3] = {{0, 0, 0}, {81, 81, 81}, {255, 0, 0}, {0, 255, 0}};
    const struct {
        std::vector<std::string> args;
        std::string file;
        int tolerance;
        bool centres_only = false;
    } cases[] = {
        {{"-o", scratch / "v420.mp4"}, "v420.mp4", 24, true},
        {{"-o", scratch / "v.mp4", "--yuv444"}, "v.mp4", 24},
        {{"-o", scratch / "v.mkv", "--yuv444", "--size=1440x1080"}, "v.mkv", 24},
        {{"--snapshot", "1:" + scratch / "s.jpg"}, "s.jpg", 24},
        {{"--fps=2", "-o", scratch / "f/%02d.png"}, "f/02.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--until", "1.5", song.string(), "lines.stg"});
        const Result r = run_render(args, band.dir());
        ASSERT_EQ(r.status, 0) << r.err;
        const bool picture = c.file.ends_with(".jpg") || c.file.ends_with(".png");
        const Media m =
            decode_media(scratch / c.file, [&](std::int64_t k) { return k == (picture ? 0 : 70); });
        ASSERT_EQ(m.kept.size(), 1u);
        const Picture& p = m.kept[0].second;
        int wrong = 0;
        for (int y = 0; y < p.height; ++y) {
            const int sy = (2 * y + 1) * 200 / (2 * p.height);
            for (int x = 0; x < p.width; ++x) {
                const int sx = (2 * x + 1) * 320 / (2 * p.width);
                if (c.centres_only &&
                    (x != (2 * sx + 1) * p.width / 640 || y != (2 * sy + 1) * p.height / 400))
                    continue;
                if (sy < kY - 2 || sy >= kY + kSize + 2 || sx < kX - 2 || sx >= kX + 2 * kSize + 2)
                    continue;
                std::uint8_t index = 1;
                if (sy >= kY && sy < kY + kSize && sx >= kX && sx < kX + kSize)
                    index = rows[(sy - kY) * kSize + sx - kX];
                if (sy >= kY && sy < kY + kSize && sx >= kX + kSize && sx < kX + 2 * kSize)
                    index = columns[(sy - kY) * kSize + sx - kX - kSize];
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(p.at(x, y)[ch] - colours[index][ch]) > c.tolerance) {
                        if (++wrong <= 3)
                            ADD_FAILURE()
                                << "pixel " << x << "," << y << " channel " << ch << " is "
                                << int{p.at(x, y)[ch]} << ", not " << int{colours[index][ch]};
                        break;
                    }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RenderVideoFiles, SizesKeepTheShapeWithBlackBarsAround) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    const struct {
        std::string size;
        int width, height, left, top;  // where the picture starts
    } cases[] = {
        {"1440x1080", 1440, 1080, 0, 0},
        {"1920x1080", 1920, 1080, 240, 0},
        {"640x640", 640, 640, 0, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fs::remove_all(scratch.dir / "f");
        ASSERT_EQ(render_demo({"--until", "1.5", "--fps", "1", "--size", c.size, "-o",
                               scratch / "f/%d.png"})
                      .status,
                  0);
        const Picture p = read_png(scratch.dir / "f" / "1.png");
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        EXPECT_FALSE(fs::exists(scratch.dir / "f" / "2.png"));
        const std::uint8_t* bar = p.at(c.left > 0 ? c.left - 1 : 0, c.top > 0 ? c.top - 1 : 0);
        const std::uint8_t* inside = p.at(c.left + 2, c.top + 2);
        if (c.left > 0 || c.top > 0) {
            EXPECT_EQ(bar[0] + bar[1] + bar[2], 0);
        }
        EXPECT_GT(inside[0] + inside[1] + inside[2], 0) << "the stage's corner";
    }
}

// ---------------------------------------------------------------------------------------------

// Every sound file lasts to the program's exit and then rings out for the tail asked for.
TEST(RenderSoundFiles, LastAsLongAsTheRunAndItsTail) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    const struct {
        std::string file, codec;
        double tolerance_s;
    } cases[] = {
        {"a.wav", "pcm_s16le", 1e-4},
        {"a.flac", "flac", 1e-4},
        {"a.ogg", "vorbis", 0.03},
        {"a.opus", "opus", 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(render_demo({"--until", "2.5", "--tail=0.5", "-o", scratch / c.file, "--trace",
                               scratch / "trace.txt"})
                      .status,
                  0);
        const Media m = decode_media(scratch / c.file);
        EXPECT_EQ(m.audio_codec, c.codec);
        EXPECT_EQ(m.video_codec, "");
        const double end = exit_seconds(scratch.dir / "trace.txt");
        EXPECT_NEAR(end, 2.5, 0.02);
        EXPECT_NEAR(seconds_of(m.sound), end + 0.5, c.tolerance_s);
        float loudest = 0;
        for (float v : m.sound.samples) loudest = std::max(loudest, std::abs(v));
        EXPECT_GT(loudest, 0.05f) << "the demo's drums";
    }
}

// ---------------------------------------------------------------------------------------------

TEST(RenderSnapshots, JpegAndAtTheVeryEndOfTheRun) {
    const Scratch scratch;
    const Result r = render_demo({"--until", "2", "--snapshot", "2:" + scratch / "end.png",
                                  "--snapshot", "1:" + scratch / "one.jpg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture end = read_png(scratch.dir / "end.png");
    ASSERT_EQ(end.width, 1280);
    // The stage as it stood, not the text screen the program leaves at the end.
    EXPECT_GT(end.at(320, 240)[0] + end.at(320, 240)[1] + end.at(320, 240)[2], 0);
    std::ifstream jpeg(scratch.dir / "one.jpg", std::ios::binary);
    char magic[3] = {};
    jpeg.read(magic, 3);
    EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");
    const Media m = decode_media(scratch.dir / "one.jpg", [](std::int64_t) { return true; });
    ASSERT_EQ(m.kept.size(), 1u);
    EXPECT_EQ(m.width, 1280);
}

// ---------------------------------------------------------------------------------------------

struct FailureCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string message;
    std::vector<std::string> not_left;  // outputs that must not remain
};

TEST(RenderFailures, OutputsThatCannotBeMadeEndWithStatus4AndLeaveNothingHalfWritten) {
    const Scratch scratch;
    const std::string empty = scratch / "empty";
    fs::create_directories(empty);
    const std::string fifo = scratch / "fifo.sf2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(scratch / "text.sf2") << "not a soundfont\n";
    // The head of a SoundFont and nothing after it: the library's readers fail on it, and
    // their own log lines must not reach the terminal (one line is all there is).
    std::ofstream(scratch / "cut.sf2")
        << std::string("RIFF\x00\x10\x00\x00sfbkLIST\x40\0\0\0INFOifil", 28);
    const FailureCase cases[] = {
        {"no soundfont",
         {"-o", scratch / "a.wav"},
         {"XDG_DATA_HOME=" + empty, "XDG_DATA_DIRS=" + empty, "HOME=" + empty},
         "no General MIDI soundfont found for the sound; install one (on Debian: apt-get install "
         "fluid-soundfont-gm) or name one with --soundfont\n",
         {"a.wav"}},
        {"a device",
         {"--soundfont", "/dev/zero", "-o", scratch / "a.mp4"},
         {},
         "the soundfont /dev/zero is not a regular file",
         {"a.mp4"}},
        {"a fifo",
         {"--soundfont", fifo, "-o", scratch / "a.mp4"},
         {},
         "is not a regular file",
         {"a.mp4"}},
        {"a folder", {"--soundfont", empty, "-o", scratch / "a.mp4"}, {}, "is a folder", {"a.mp4"}},
        {"a text",
         {"--soundfont", scratch / "text.sf2", "-o", scratch / "a.mp4"},
         {},
         "is not a soundfont",
         {"a.mp4"}},
        {"a damaged soundfont",
         {"--soundfont", scratch / "cut.sf2", "-o", scratch / "a.wav"},
         {},
         "the soundfont " + scratch / "cut.sf2" + " could not be loaded",
         {"a.wav"}},
        {"missing soundfont",
         {"--soundfont", scratch / "none.sf2", "-o", scratch / "a.ogg"},
         {},
         "the soundfont " + scratch / "none.sf2" + " cannot be read: No such file or directory",
         {"a.ogg"}},
        {"no folder",
         {"-o", scratch / "a.wav", "-o", "/no/such/dir/v.mp4", "--trace", scratch / "t.txt"},
         {},
         "cannot write /no/such/dir/v.mp4: cannot open it: No such file or directory",
         {"a.wav", "t.txt"}},
        {"no folder for the sound",
         {"-o", "/no/such/dir/a.wav", "--trace", scratch / "t.txt"},
         {},
         "cannot write /no/such/dir/a.wav: No such file or directory",
         {"t.txt"}},
        {"a file as the frames' folder",
         {"-o", scratch / "text.sf2" + "/%d.png"},
         {},
         "cannot write " + scratch / "text.sf2" + "/0.png: Not a directory",
         {}},
        {"no folder for frames",
         {"-o", "/no/such/dir/%d.png"},
         {},
         "cannot write /no/such/dir/0.png",
         {}},
        {"no folder for a snapshot",
         {"--snapshot", "1:/no/such/dir/s.png"},
         {},
         "cannot write /no/such/dir/s.png: No such file or directory",
         {}},
        {"full trace",
         {"--trace", "/dev/full"},
         {},
         "cannot write /dev/full: No space left on device",
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--until", "3", (demo_dir() / "demo.mid").string()});
        const Result r = run_program(render_binary(), args, demo_dir(), c.environment);
        EXPECT_EQ(r.status, 4);
        EXPECT_THAT(r.err, StartsWith("padstage-render: "));
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& name : c.not_left)
            EXPECT_FALSE(fs::exists(scratch.dir / name)) << name;
    }
}

TEST(RenderFailures, ASongThatCannotBeReadLeavesNoEmptyFiles) {
    const Scratch scratch;
    const Result r =
        run_render({"-o", scratch / "v.mp4", "-o", scratch / "s.wav", scratch / "none.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("none.mid: No such file or directory"));
    EXPECT_FALSE(fs::exists(scratch.dir / "v.mp4"));
    EXPECT_FALSE(fs::exists(scratch.dir / "s.wav"));
}

// A disk that fills up: a small tmpfs where the test may mount one, else files that are
// /dev/full.
TEST(RenderFailures, AFullDiskNamesTheFileAndRemovesIt) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    const fs::path disk = scratch.dir / "disk";
    fs::create_directories(disk);
    const bool mounted = mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") == 0;
    for (const std::string name : {"v.mkv", "v.mp4", "s.wav", "s.flac", "f%d.png", "new/%d.png"}) {
        SCOPED_TRACE(name);
        const fs::path file = disk / name;
        const bool sequence = name.find('%') != std::string::npos;
        if (!mounted && sequence) continue;
        if (!mounted) fs::create_symlink("/dev/full", file);
        if (mounted) std::ofstream(disk / "kept.txt") << "not the run's\n";
        const Result r = render_demo({"--passes", "2", "-o", file.string()});
        EXPECT_EQ(r.status, 4);
        // A frame's name begins as the pattern does, up to its number.
        EXPECT_THAT(r.err,
                    HasSubstr("cannot write " + file.string().substr(0, file.string().find('%'))));
        EXPECT_THAT(r.err, HasSubstr(": No space left on device\n"));
        EXPECT_EQ(count_of(r.err, "cannot write"), 1) << r.err;
        if (mounted) {
            // Every file the run wrote is gone, a folder it made too; nothing else.
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(disk))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
        } else {
            fs::remove(file);
        }
    }
    if (mounted) umount(disk.c_str());
}

// A read-only file system is named as the reason, for every kind of output.
TEST(RenderFailures, AReadOnlyDiskSaysSo) {
    const Scratch scratch;
    const fs::path disk = scratch.dir / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    for (const std::string name : {"f/%d.png", "%d.png", "v.mp4", "s.wav", "1:s.png"}) {
        SCOPED_TRACE(name);
        const bool snapshot = name.starts_with("1:");
        const std::string file = (disk / (snapshot ? name.substr(2) : name)).string();
        const Result r = render_demo(
            {"--until", "2", snapshot ? "--snapshot" : "-o", snapshot ? "1:" + file : file});
        EXPECT_EQ(r.status, 4);
        EXPECT_THAT(r.err, HasSubstr("cannot write " + disk.string()));
        EXPECT_THAT(r.err, HasSubstr(": Read-only file system\n"));
        EXPECT_EQ(count_of(r.err, "cannot write"), 1) << r.err;
    }
    umount(disk.c_str());
}

// ---------------------------------------------------------------------------------------------

// The encoders' module is loaded only by runs that make what it makes: a copy of the program
// in a folder of its own still writes WAV sound and traces, and every other output fails at
// once, naming the module and why it could not be loaded.
TEST(RenderEncoders, WithoutTheModuleOnlyTheOutputsItMakesFail) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    const fs::path alone = scratch.dir / "bin" / "padstage-render";
    fs::create_directories(alone.parent_path());
    fs::copy_file(render_binary(), alone);
    const auto render = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--until", "2", "--tail=0", (demo_dir() / "demo.mid").string()});
        return run_program(alone, args, demo_dir());
    };

    const Result sound = render({"-o", scratch / "a.wav", "--trace", scratch / "t.txt"});
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_EQ(sound.err, "");
    EXPECT_NEAR(seconds_of(read_sound(scratch / "a.wav")), exit_seconds(scratch / "t.txt"), 1e-4);

    const std::string installed = scratch / "lib/padstage/padstage-render-encoders.so";
    for (const std::string output : {"v.mp4", "s.flac", "f/%d.png", "1:s.png"}) {
        SCOPED_TRACE(output);
        const bool snapshot = output.starts_with("1:");
        const std::string file = scratch / (snapshot ? output.substr(2) : output);
        const Result r = render({snapshot ? "--snapshot" : "-o", snapshot ? "1:" + file : file,
                                 "--trace", scratch / "u.txt"});
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, "padstage-render: cannot write " + file + ": cannot load " + installed +
                             ": cannot open shared object file: No such file or directory\n");
        EXPECT_FALSE(fs::exists(scratch / "u.txt"));
        EXPECT_FALSE(fs::exists(scratch / "f"));
    }

    const std::string beside = scratch / "bin/padstage-render-encoders.so";
    std::ofstream(beside) << "not a module\n";
    const Result broken = render({"-o", scratch / "v.mp4"});
    EXPECT_EQ(broken.status, 4);
    EXPECT_THAT(broken.err, StartsWith("padstage-render: cannot write " + scratch / "v.mp4" +
                                       ": cannot load " + beside + ": "));
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
}

// What the dynamic loader maps, as it reports it: no FFmpeg library for sound and a trace, and
// the encoders with their libraries for a snapshot.
TEST(RenderEncoders, OnlyTheRunsThatNeedThemMapTheFfmpegLibraries) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    const auto loaded = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--until", "1", (demo_dir() / "demo.mid").string()});
        const Result r = run_program(render_binary(), args, demo_dir(), {"LD_DEBUG=files"});
        EXPECT_EQ(r.status, 0);
        return r.err;
    };
    const std::string sound = loaded({"-o", scratch / "a.wav", "--trace", scratch / "t.txt"});
    EXPECT_THAT(sound, HasSubstr("libsndfile"));
    EXPECT_THAT(sound, Not(HasSubstr("libavcodec")));
    EXPECT_THAT(sound, Not(HasSubstr("padstage-render-encoders")));
    const std::string snapshot = loaded({"--snapshot", "0.5:" + scratch / "s.png"});
    EXPECT_THAT(snapshot, HasSubstr("padstage-render-encoders.so"));
    EXPECT_THAT(snapshot, HasSubstr("libavcodec"));
}

// A user who may not lock memory gets no warning from a library the encoders load: a video
// render says nothing but the program's own progress. Run as root, the renderer runs as nobody
// from copies of it, its encoders' module and the demo in the scratch folder, which that user
// may enter where the build may not be (a clone in a folder only its owner may enter).
TEST(RenderEncoders, TheLibrariesSayNothingOfTheirOwnToAnOrdinaryUser) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    OrdinaryUser user = as_ordinary_user(scratch.dir);
    if (user.program.empty()) GTEST_SKIP() << "no setpriv to run as a user";
    const std::string video = scratch / "v.mp4";
    user.args.insert(user.args.end(),
                     {"--until", "1", "-o", video, (user.demo / "demo.mid").string()});
    const Result r =
        test_support::run_process(user.program, user.args, run_setup(user.demo, user.environment));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(decode_media(video).opened);
}

// ---------------------------------------------------------------------------------------------

TEST(RenderSignals, CtrlCAndSigtermEndTheRunWithCompleteFiles) {
    REQUIRE_SOUNDFONT();
    const Scratch scratch;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string wav = scratch / "s.wav", video = scratch / "v.mkv";
        fs::remove(wav);
        test_support::RunningProgram run(
            render_binary(),
            {"--passes", "100", "-o", wav, "-o", video, (demo_dir() / "demo.mid").string()},
            run_setup(demo_dir()));
        // Some way into the song, as seen in the sound written so far.
        for (int i = 0; i < 3000 && test_support::size_being_written(wav) <= 2'000'000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        run.signal(signal);
        const Result r = run.wait();
        EXPECT_EQ(r.status, 128 + signal);
        const std::string said = "padstage-render: stopped by ";
        ASSERT_THAT(r.err, StartsWith(said));
        const double end = std::stod(r.err.substr(r.err.find("end at ") + 7));
        // The WAV header counts what the file holds, and that is the sound up to the end.
        const Sound sound = read_sound(wav);
        EXPECT_NEAR(seconds_of(sound), end, 1e-3);
        EXPECT_LT(fs::file_size(wav) - sound.samples.size() * 2, 200u);
        const Media m = decode_media(video);
        ASSERT_TRUE(m.opened);
        EXPECT_NEAR(sound_end(m), end, 0.03);
        EXPECT_NEAR(m.video_seconds, end, 1 / kVgaRate + kMatroskaSlack);
    }
}

// The RIFF header's sizes, as a player trusts them: the file's length and the data chunk's.
bool wav_header_matches_its_data(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return std::size_t{v};
    };
    const std::size_t data = bytes.find("data", 12);
    return bytes.size() > 44 && bytes.compare(0, 4, "RIFF") == 0 && u32(4) + 8 == bytes.size() &&
           data != std::string::npos && u32(data + 4) == bytes.size() - data - 8;
}

// Stop signals at several moments of a run, alone and in pairs (the second while the outputs
// are being finished): every output is whole. The sound and the trace go on to the moment of
// the first; the video goes as far, or when the second cut its finishing short, as far as
// the message says, and it still has its index.
TEST(RenderSignals, ASecondSignalOrAHangUpStillLeavesWholeOutputs) {
    REQUIRE_SOUNDFONT();
    constexpr double kFps = 25;
    const struct {
        int first, second;
        std::uintmax_t at_wav_bytes;  // the first comes once the sound has grown this far
        int second_after_ms;
    } cases[] = {
        {SIGHUP, 0, 1'000'000, 0},        {SIGINT, SIGINT, 100'000, 20},
        {SIGTERM, SIGINT, 1'500'000, 20}, {SIGINT, SIGHUP, 1'500'000, 300},
        {SIGHUP, SIGTERM, 600'000, 1},    {SIGQUIT, 0, 600'000, 0},
    };
    const Scratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second) + " at " +
                     std::to_string(c.at_wav_bytes));
        const std::string wav = scratch / "s.wav", video = scratch / "v.mp4",
                          trace = scratch / "t.txt";
        fs::remove(wav);
        test_support::RunningProgram run(
            render_binary(),
            {"--passes", "100", "--size=640x480", "--fps=25", "-o", wav, "-o", video, "--trace",
             trace, (demo_dir() / "demo.mid").string()},
            run_setup(demo_dir()));
        for (int i = 0; i < 6000 && test_support::size_being_written(wav) <= c.at_wav_bytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run.signal(c.first);
        if (c.second != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.second_after_ms));
            run.signal(c.second);
        }
        const Result r = run.wait();
        // Signals sent a few milliseconds apart may be taken in either order on a busy machine.
        EXPECT_TRUE(r.status == 128 + c.first || (c.second != 0 && r.status == 128 + c.second))
            << r.status;
        ASSERT_THAT(r.err, StartsWith("padstage-render: stopped by "));
        if (c.second == 0) {
            EXPECT_THAT(r.err, StartsWith(std::string("padstage-render: stopped by ") +
                                          (c.first == SIGHUP ? "SIGHUP" : "SIGQUIT")));
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const double end = std::stod(r.err.substr(r.err.find("end at ") + 7));
        const std::size_t cut = r.err.find("the video at ");
        const double video_end = cut == std::string::npos ? end : std::stod(r.err.substr(cut + 13));
        if (c.second == 0) {
            EXPECT_EQ(cut, std::string::npos);
        }

        EXPECT_TRUE(wav_header_matches_its_data(wav));
        EXPECT_NEAR(seconds_of(read_sound(wav)), end, 1e-3);
        std::ifstream in(trace);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_LE(read_trace(trace).back().us / 1e6, end + 0.0005);  // the message rounds to ms

        const Media m = decode_media(video);
        ASSERT_TRUE(m.opened);
        EXPECT_NEAR(sound_end(m), end, 0.03);
        EXPECT_LE(video_end, end + 1 / kFps);  // the last frame begins before the end
        EXPECT_NEAR(m.video_seconds, video_end, 1 / kFps + 1e-3);
        EXPECT_NEAR(static_cast<double>(m.frames), video_end * kFps, 1.0);
        if (m.frames > 0) {
            EXPECT_EQ(m.key_frames.front(), 0);
        }
    }
}

}  // namespace
}  // namespace render_test
