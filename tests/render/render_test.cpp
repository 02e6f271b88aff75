// padstage-render end to end: real songs with a small test band, checked against what the song
// file says should happen, and the program's own messages on its error paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>

#include "media.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "song_model.h"
#include "support.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr double kFrameUs = 1e6 * 800 * 449 / 25'175'000;  // the VGA's refresh

// The build's demo song, and songs the tests make, written once into a folder of their own.
std::string demo_song() {
    return (fs::path(PADSTAGE_BINARY_DIR) / "demo" / "demo.mid").string();
}

std::string made_song(const std::string& name, const test_support::Bytes& bytes) {
    static const test_support::TempDir songs;
    if (!fs::exists(songs.path(name))) songs.write(name, bytes);
    return songs.path(name);
}

// The trace's events, with the messages the program sent to the MIDI driver put together.
struct Seen {
    std::vector<TraceLine> lines;
    double clock_started = -1;       // the first "timer 9944"
    std::vector<Dispatch> messages;  // of the first pass: between function 14 and the next 18
};

Seen look_at(const fs::path& trace) {
    Seen seen;
    seen.lines = read_trace(trace);
    bool in_song = false;
    for (const TraceLine& l : seen.lines) {
        if (l.word == "timer" && l.args == std::vector<std::string>{"9944"} &&
            seen.clock_started < 0)
            seen.clock_started = l.us;
        if (l.word != "um") continue;
        if (l.args[0] == "14" && seen.messages.empty()) in_song = true;
        if (l.args[0] == "18" && in_song) in_song = false;
        if (!in_song || l.args[0] != "16") continue;
        const auto byte = static_cast<std::uint8_t>(std::stoi(l.args[1], nullptr, 16));
        if (byte & 0x80) {
            seen.messages.push_back({l.us, {byte}});
        } else if (!seen.messages.empty()) {
            seen.messages.back().bytes.push_back(byte);
        }
        if (in_song && seen.messages.empty()) ADD_FAILURE() << "a data byte before any status";
    }
    return seen;
}

std::vector<double> times_of(const Seen& seen, const std::string& word,
                             const std::string& arg = {}) {
    std::vector<double> times;
    for (const TraceLine& l : seen.lines)
        if (l.word == word && (arg.empty() || (!l.args.empty() && l.args[0] == arg)))
            times.push_back(l.us);
    return times;
}

double exit_us(const Seen& seen) {
    const std::vector<double> exits = times_of(seen, "exit");
    return exits.empty() ? -1 : exits.back();
}

// Which pads show picture B at a time, from the expected messages: every note-on and note-off
// of a pad's note swaps its pictures.
std::map<int, bool> pads_struck_at(const Pass& pass, double clock_started, double us) {
    std::map<int, bool> struck;
    for (const Dispatch& d : pass.messages) {
        if (clock_started + d.us > us) break;
        if (toggles_pad(d)) struck[d.bytes[1]] = !struck[d.bytes[1]];
    }
    return struck;
}

// True when no pad changes within a frame of the time, so that a frame there is unambiguous.
bool steady_at(const Pass& pass, double clock_started, double us) {
    return std::none_of(pass.messages.begin(), pass.messages.end(), [&](const Dispatch& d) {
        return toggles_pad(d) && std::abs(clock_started + d.us - us) < 1.5 * kFrameUs;
    });
}

bool near(const std::uint8_t* pixel, const std::uint8_t (&colour)[3], int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(pixel[c] - colour[c]) > tolerance) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------

struct OptionCase {
    std::vector<std::string> args;
    int status;
    std::string out_has, err_has;
};

TEST(RenderCommandLine, HelpVersionAndBadUsage) {
    const OptionCase cases[] = {
        {{"--version"}, 0, "padstage-render 1.0.0\n", ""},
        {{"--help"}, 0, "Usage: padstage-render [OPTION]... SONG.mid [BAND.stg]", ""},
        {{}, 2, "", "no song given"},
        {{"--passes", "0", "s.mid"}, 2, "", "invalid number of passes '0'"},
        {{"--scale=9", "s.mid"}, 2, "", "invalid scale '9'"},
        {{"--aspect", "16:9", "s.mid"}, 2, "", "invalid aspect '16:9'"},
        {{"--threads=0", "s.mid"}, 2, "", "invalid number of threads '0'"},
        {{"--threads", "257", "s.mid"}, 2, "", "invalid number of threads '257'"},
        {{"--until", "soon", "s.mid"}, 2, "", "invalid time 'soon'"},
        {{"--tail=-1", "s.mid"}, 2, "", "invalid tail '-1'"},
        {{"--tail", "3601", "s.mid"}, 2, "", "invalid tail '3601' (at most 3600 s)"},
        {{"-o", "song.avi", "s.mid"}, 2, "", "cannot tell the kind of output 'song.avi'"},
        {{"-o", "a.mp4", "-o", "b.mkv", "s.mid"}, 2, "", "more than one video output"},
        {{"-o", "a.wav", "-o", "b.flac", "s.mid"}, 2, "", "more than one sound output"},
        {{"-o", "f/%d%d.png", "s.mid"}, 2, "", "a frame sequence is named with one %d"},
        {{"-o", "f/%s.png", "s.mid"}, 2, "", "a frame sequence is named with one %d"},
        {{"--snapshot", "5", "s.mid"}, 2, "", "a snapshot is SECONDS:FILE.png"},
        {{"--snapshot", "5:a.gif", "s.mid"}, 2, "", "a snapshot is a .png or .jpg file"},
        {{"--fps", "0", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '0'"},
        {{"--fps=0.5", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '0.5' (1 to 240"},
        {{"--fps=240.01", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '240.01'"},
        {{"--fps=30/0", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '30/0'"},
        {{"--fps=30/", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '30/'"},
        {{"--fps=1.2.3", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '1.2.3'"},
        {{"--fps=1e2", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate '1e2'"},
        {{"--fps=99999999999/1", "-o", "a.mp4", "s.mid"}, 2, "", "invalid frame rate"},
        {{"--scale=2", "--size=640x480", "-o", "a.mp4", "s.mid"},
         2,
         "",
         "--scale and --size cannot both be given"},
        {{"--raw", "--scale=2", "-o", "a.mp4", "s.mid"}, 2, "", "--scale and --raw cannot both"},
        {{"--aspect=1:1", "--raw", "-o", "a.mp4", "s.mid"}, 2, "", "--aspect and --raw cannot"},
        {{"--size", "641x480", "-o", "a.mp4", "s.mid"}, 2, "", "invalid size '641x480'"},
        {{"--size", "640", "-o", "a.mp4", "s.mid"}, 2, "", "invalid size '640'"},
        {{"--lossless-audio", "-o", "a.mp4", "s.mid"}, 2, "", "--lossless-audio is for a .mkv"},
        {{"--ffmpeg", "ffmpeg", "-o", "a.mp4", "s.mid"}, 2, "", "padstage-render: unknown option"},
        {{"s.mid"}, 2, "", "nothing to write: name an output with -o, --snapshot or --trace"},
        {{"--quality=52", "-o", "a.mp4", "s.mid"}, 2, "", "invalid quality '52' (H.264: 0 to 51)"},
        {{"--quality=64", "-o", "a.webm", "s.mid"}, 2, "", "invalid quality '64'"},
        {{"--quality=20", "-o", "a.wav", "s.mid"}, 2, "", "--quality is for a video output"},
        {{"--yuv444", "-o", "f/%d.png", "s.mid"}, 2, "", "--yuv444 is for a video output"},
        {{"--yuv420", "-o", "a.mp4", "s.mid"}, 2, "", "padstage-render: unknown option"},
        {{"--no-audio", "-o", "a.mp4", "-o", "a.wav", "s.mid"}, 2, "", "nothing for the sound"},
        {{"--no-audio", "--trace", "t", "s.mid"}, 2, "", "--no-audio is for a video output"},
        {{"--no-audio", "--audio=r.wav", "-o", "a.mp4", "s.mid"}, 2, "", "cannot both be given"},
        {{"--audio=r.wav", "--trace", "t", "s.mid"}, 2, "", "--audio is for a video or sound"},
        {{"--audio-offset=1", "-o", "a.mp4", "s.mid"}, 2, "", "--audio-offset is for --audio"},
        {{"--audio=r.wav", "--audio-offset=1s", "-o", "a.mp4", "s.mid"}, 2, "", "invalid offset"},
        {{"--frobnicate", "s.mid"}, 2, "", "padstage-render: unknown option"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const Result r = run_render(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.out, HasSubstr(c.out_has));
        EXPECT_THAT(r.err, HasSubstr(c.err_has));
        if (c.status != 0) {
            EXPECT_THAT(r.err, HasSubstr("Try 'padstage-render --help'"));
        }
    }
}

// Outputs that would be written over what the run reads, or over each other, are refused
// before anything is written: the same file under another name (a hard link, a symbolic link,
// a path through ..), a name the frame sequence makes, and files that do not exist yet.
TEST(RenderCommandLine, AnOutputOverAnInputOrAnotherOutputIsRefused) {
    TestBand band;
    const fs::path dir = band.dir();
    band.write_picture("00003.png", 16, 16, std::vector<std::uint8_t>(256, 2));
    std::ofstream(dir / "frames.stg") << ":stage.rix 00003.png b.rix 10 40 100 60\n";
    const std::string song = (dir / "song.mid").string();
    write_drum_song(song, {0.5}, 38, 2);
    fs::create_hard_link(dir / "a.rix", dir / "a-link.rix");
    fs::create_symlink(song, dir / "song-link.mid");
    std::ofstream(dir / "fake.sf2") << "a soundfont\n";
    const auto in = [&](const std::string& name) { return (dir / name).string(); };
    const struct {
        std::vector<std::string> args;  // before the song
        std::string band;               // the layout, when not the default
        std::string message;
        std::string untouched;  // a file that must stay as it was
    } cases[] = {
        {{"--trace", song}, "", "the trace " + song + " would overwrite the song", "song.mid"},
        {{"--trace", in("song-link.mid")},
         "",
         "the trace " + in("song-link.mid") + " would overwrite the song (" + song + ")",
         "song.mid"},
        {{"--trace", in("default.stg")}, "", "would overwrite the band layout", "default.stg"},
        {{"--trace", in("frames.stg")},
         "frames.stg",
         "would overwrite the band layout",
         "frames.stg"},
        {{"-o", in("a-link.rix.wav"), "--trace", in("a-link.rix")},
         "",
         "would overwrite a picture of the band (" + in("a.rix") + ")",
         "a.rix"},
        {{"-o", in("%05d.png")},
         "frames.stg",
         "the frame sequence " + in("%05d.png") + " would overwrite a picture of the band (" +
             in("00003.png") + ")",
         "00003.png"},
        {{"--soundfont", in("fake.sf2"), "-o", in("s.wav"), "--trace", in("fake.sf2")},
         "",
         "the trace " + in("fake.sf2") + " would overwrite the soundfont",
         "fake.sf2"},
        {{"--audio", in("fake.sf2"), "-o", in("fake.sf2.wav"), "--trace", in("fake.sf2")},
         "",
         "the trace " + in("fake.sf2") + " would overwrite the recording",
         "fake.sf2"},
        {{"-o", in("v.mp4"), "--trace", in("new/../v.mp4")},
         "",
         "the trace " + in("new/../v.mp4") + " is the same file as the video (" + in("v.mp4") + ")",
         ""},
        {{"--snapshot", "1:" + in("s.png"), "--snapshot", "2:" + in("s.png")},
         "",
         "a snapshot " + in("s.png") + " is the same file as another one",
         ""},
        {{"-o", in("f/%03d.png"), "--snapshot", "1:" + in("f/007.png")},
         "",
         "the frame sequence " + in("f/%03d.png") + " would overwrite a snapshot (" +
             in("f/007.png") + ")",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        test_support::Bytes before;
        if (!c.untouched.empty()) before = test_support::read_file(dir / c.untouched);
        std::vector<std::string> args = c.args;
        args.push_back(song);
        if (!c.band.empty()) args.push_back(c.band);
        const Result r = run_render(args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, StartsWith("padstage-render: "));
        EXPECT_THAT(r.err, HasSubstr(c.message + "\n"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        if (!c.untouched.empty()) {
            EXPECT_EQ(test_support::read_file(dir / c.untouched), before);
        }
        for (const char* made : {"v.mp4", "s.wav", "s.png", "f", "00000.png", "a-link.rix.wav"})
            EXPECT_FALSE(fs::exists(dir / made)) << made;
    }
}

// ---------------------------------------------------------------------------------------------

class RenderTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(RenderTrace, MessagesGoOutOnTheClocksInterruptGrid) {
    // The build's own demo song, or a song of the corpus.
    const std::string song = GetParam() == "demo.mid"
                                 ? std::string(PADSTAGE_BINARY_DIR) + "/demo/demo.mid"
                                 : corpus_song(GetParam());
    if (!fs::exists(song)) GTEST_SKIP() << "no song at " << song;
    TestBand band;
    const fs::path trace = band.dir() / "trace.txt";
    const Result r = run_render({"--trace", trace.string(), song}, band.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Reading MIDI file\n");
    EXPECT_EQ(r.err, "");  // no progress bar when standard error is not a terminal

    const Seen seen = look_at(trace);
    const Pass expected = expected_pass(song);
    ASSERT_GE(seen.clock_started, 0);
    ASSERT_EQ(seen.messages.size(), expected.messages.size());
    for (std::size_t i = 0; i < expected.messages.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(seen.messages[i].bytes, expected.messages[i].bytes);
        EXPECT_EQ(interrupt_at(seen.messages[i].us - seen.clock_started),
                  interrupt_at(expected.messages[i].us));
    }
    // One pass: the key comes as the timer goes back to the standard rate at the song's end.
    const std::vector<double> standard = times_of(seen, "timer", "65536");
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_EQ(interrupt_at(standard[0] - seen.clock_started), interrupt_at(expected.end_us));
    EXPECT_EQ(times_of(seen, "key"), standard);
    EXPECT_EQ(times_of(seen, "video", "13").size(), 1u);
    ASSERT_EQ(times_of(seen, "video", "03").size(), 1u);
    EXPECT_EQ(seen.lines.back().word, "exit");
    EXPECT_EQ(seen.lines.back().args, std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderTrace,
                         ::testing::Values("demo.mid",                   // the build's own: 5 parts
                                           "nfr__Avgvst_Gossiping.mid",  // one track, drums
                                           "dwm__executor.mid",          // 6 tracks, 33 tempos
                                           "nfr__Avgvst_LettingGo.mid",  // 225 tempos
                                           "midly__CrabRave.mid",        // 14 tracks
                                           "jzz__test-all-gm-percussion.mid"  // no tempo: 4800 us
                                           ));

TEST(RenderKeys, PassesAndUntilChooseWhenTheKeyArrives) {
    TestBand band;
    const std::string song = demo_song();
    const fs::path trace = band.dir() / "trace.txt";

    ASSERT_EQ(run_render({"--passes=2", "--trace", trace.string(), song}, band.dir()).status, 0);
    Seen seen = look_at(trace);
    const std::vector<double> raised = times_of(seen, "timer", "9944");
    std::vector<double> standard = times_of(seen, "timer", "65536");
    ASSERT_EQ(raised.size(), 2u);
    ASSERT_EQ(standard.size(), 2u);
    EXPECT_EQ(times_of(seen, "key"), std::vector<double>{standard[1]});
    EXPECT_EQ(times_of(seen, "video", "13").size(), 1u);  // the screen stays up between passes
    // The second pass is the first again, with the tick length the first one ended with.
    EXPECT_NEAR(standard[1] - raised[1], standard[0] - raised[0], 0.002);

    ASSERT_EQ(run_render({"--until", "1.5", "--trace", trace.string(), song}, band.dir()).status,
              0);
    seen = look_at(trace);
    EXPECT_EQ(times_of(seen, "key"), std::vector<double>{1.5e6});
    // The pass stops at the key, before the next interrupt; the screen goes after the closing.
    standard = times_of(seen, "timer", "65536");
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_GE(standard[0], 1.5e6);
    EXPECT_EQ(interrupt_at(standard[0] - seen.clock_started),
              interrupt_at(1.5e6 - seen.clock_started));
    const std::vector<double> text = times_of(seen, "video", "03");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_GE(text[0], standard[0]);
    EXPECT_LE(text[0], exit_us(seen));
}

// A song file of 96 ticks a quarter note, from the events of each track.
std::string song_file(const std::vector<std::string>& tracks) {
    const auto be = [](std::size_t v, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i) & 0xFF);
        return out;
    };
    std::string file = "MThd" + be(6, 4) + be(1, 2) + be(tracks.size(), 2) + be(96, 2);
    for (const std::string& events : tracks) file += "MTrk" + be(events.size(), 4) + events;
    return file;
}

// Songs whose every pass ends at once: the program's own work moves the machine's time on.
TEST(RenderKeys, SongsThatEndAtOnceStillReachTheKeyAndTheLimit) {
    using namespace std::string_literals;
    const std::string end = "\x00\xFF\x2F\x00"s;
    const struct {
        const char* name;
        std::vector<std::string> tracks;
    } cases[] = {
        {"every track ends at once", {end, end}},
        {"only meta events",
         {"\x00\xFF\x03\x04"
          "Band\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x01\x01x"s +
          end}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestBand band;
        const fs::path song = band.dir() / "song.mid";
        const fs::path trace = band.dir() / "trace.txt";
        std::ofstream(song, std::ios::binary) << song_file(c.tracks);

        const Result r = run_render({"--until", "2", "--trace", trace.string(), song}, band.dir());
        ASSERT_EQ(r.status, 0) << r.err;
        const Seen seen = look_at(trace);
        EXPECT_THAT(times_of(seen, "key"), testing::ElementsAre(testing::DoubleNear(2e6, 1000)));
        EXPECT_GT(times_of(seen, "timer", "9944").size(), 10u);  // pass after pass until then
        EXPECT_EQ(seen.lines.back().word, "exit");

        const Result limited = run_render(
            {"--passes", "100000", "--limit", "1", "--trace", trace.string(), song}, band.dir());
        EXPECT_EQ(limited.status, 3);
        EXPECT_THAT(limited.err, HasSubstr("padstage-render: virtual time limit of 1 s reached\n"));
    }
}

// Songs without tracks: the program shows the band and waits for a key, so a run that is to
// end with a pass gets the key as the first one begins, and says why.
TEST(RenderKeys, ASongWithoutTracksGetsItsKeyAsItsFirstPassBegins) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string song;
    } cases[] = {
        {"an empty file", ""},
        {"a header alone", "MThd\x00\x00\x00\x06\x00\x00\x00\x00\x01\xE0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestBand band;
        const fs::path song = band.dir() / "song.mid";
        const fs::path trace = band.dir() / "trace.txt";
        std::ofstream(song, std::ios::binary) << c.song;

        const Result r = run_render({"--trace", trace.string(), song}, band.dir());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("the song has no tracks"));
        Seen seen = look_at(trace);
        EXPECT_EQ(times_of(seen, "video", "13").size(), 1u);  // the band was shown
        const std::vector<double> keys = times_of(seen, "key");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_LE(keys[0], seen.clock_started);

        // A time of its own still shows the band until then.
        ASSERT_EQ(run_render({"--until", "2", "--trace", trace.string(), song}, band.dir()).status,
                  0);
        seen = look_at(trace);
        EXPECT_EQ(times_of(seen, "key"), std::vector<double>{2e6});
    }
}

// ---------------------------------------------------------------------------------------------

TEST(RenderPictures, SnapshotsShowPictureBExactlyWhileItsNoteSounds) {
    TestBand band;
    const std::string song = made_song("roll.mid", test_support::smf::drum_roll());
    const fs::path trace = band.dir() / "trace.txt";
    ASSERT_EQ(run_render({"--trace", trace.string(), song}, band.dir()).status, 0);
    const double start = look_at(trace).clock_started;
    const Pass pass = expected_pass(song);

    // Halfway between pad changes, after the first few dozen changes.
    std::vector<double> times;
    std::vector<double> changes;
    for (const Dispatch& d : pass.messages)
        if (toggles_pad(d)) changes.push_back(start + d.us);
    for (std::size_t i = 1; i < changes.size() && times.size() < 12; i += 7)
        if (changes[i] - changes[i - 1] > 2 * kFrameUs)
            times.push_back((changes[i - 1] + changes[i]) / 2);
    ASSERT_GE(times.size(), 6u);

    std::vector<std::string> args = {"--raw"};
    for (std::size_t i = 0; i < times.size(); ++i) {
        char arg[96];
        std::snprintf(arg, sizeof arg, "%.6f:%s/shot%zu.png", times[i] / 1e6, band.dir().c_str(),
                      i);
        args.insert(args.end(), {"--snapshot", arg});
    }
    const fs::path scaled = band.dir() / "scaled.png";
    args.insert(args.end(),
                {"--snapshot", std::to_string(times[0] / 1e6) + ":" + scaled.string(), song});
    // --raw applies to every snapshot, so the scaled one comes from a second run.
    ASSERT_EQ(run_render(args, band.dir()).status, 0);
    for (std::size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE("snapshot at " + std::to_string(times[i]) + " us");
        const Picture shot = read_png(band.dir() / ("shot" + std::to_string(i) + ".png"));
        ASSERT_EQ(shot.width, 320);
        ASSERT_EQ(shot.height, 200);
        EXPECT_TRUE(near(shot.at(319, 199), TestBand::kBackground, 0));
        const std::map<int, bool> struck = pads_struck_at(pass, start, times[i]);
        for (int note = 27; note <= 87; ++note) {
            const auto it = struck.find(note);
            const bool b = it != struck.end() && it->second;
            for (int y = 0; y < TestBand::kPadSize; ++y)
                for (int x = 0; x < TestBand::kPadSize; ++x)
                    ASSERT_TRUE(near(shot.at(TestBand::pad_x(note) + x, TestBand::pad_y(note) + y),
                                     b ? TestBand::kColourB : TestBand::kColourA, 0))
                        << "note " << note << " should show picture " << (b ? 'B' : 'A');
        }
    }

    args = {"--snapshot", std::to_string(times[0] / 1e6) + ":" + scaled.string(), song};
    ASSERT_EQ(run_render(args, band.dir()).status, 0);
    const Picture big = read_png(scaled);
    ASSERT_EQ(big.width, 1280);  // four times 320 x 240: the 4:3 of a VGA monitor
    ASSERT_EQ(big.height, 960);
    const Picture small = read_png(band.dir() / "shot0.png");
    for (int note : {27, 60, 87}) {
        const int x = TestBand::pad_x(note) + 8, y = TestBand::pad_y(note) + 8;
        EXPECT_EQ(
            std::vector<std::uint8_t>(big.at(4 * x, y * 24 / 5), big.at(4 * x, y * 24 / 5) + 3),
            std::vector<std::uint8_t>(small.at(x, y), small.at(x, y) + 3));
    }
}

TEST(RenderVideo, FramesFollowThePadsAtTheVgaRefresh) {
    TestBand band;
    const std::string song = demo_song();
    const fs::path trace = band.dir() / "trace.txt";
    const fs::path video = band.dir() / "song.mkv";
    ASSERT_EQ(
        run_render({"--raw", "--tail=0", "-o", video.string(), "--trace", trace.string(), song},
                   band.dir())
            .status,
        0);
    const double start = look_at(trace).clock_started;
    const Pass pass = expected_pass(song);
    const Media media = decode_media(video, [](std::int64_t) { return true; });
    ASSERT_EQ(media.width, 320);
    // A frame for every refresh of the run, each showing the screen as it stood then.
    const double end = start + pass.end_us;
    EXPECT_NEAR(static_cast<double>(media.frames), std::ceil(end / kFrameUs), 1.0);
    int checked = 0;
    for (const auto& [k, frame] : media.kept) {
        const double t = static_cast<double>(k) * kFrameUs;
        if (t < start || t >= end || !steady_at(pass, start, t)) continue;
        const std::map<int, bool> struck = pads_struck_at(pass, start, t);
        for (int note = 27; note <= 87; ++note) {
            const auto it = struck.find(note);
            const bool b = it != struck.end() && it->second;
            const std::uint8_t* centre =
                frame.at(TestBand::pad_x(note) + 8, TestBand::pad_y(note) + 8);
            ASSERT_TRUE(near(centre, b ? TestBand::kColourB : TestBand::kColourA, 40))
                << "frame " << k << ", note " << note << " should show picture " << (b ? 'B' : 'A');
        }
        ++checked;
    }
    EXPECT_GT(checked, static_cast<int>(media.frames) / 2);
}

// ---------------------------------------------------------------------------------------------

// A burst of 100,000 note pairs at the song's start, 18 s of driver calls before the program
// looks at the keyboard again: the renderer's key at --until comes with a break, which the
// program hears at its next driver call, so the run and its sound end there.
TEST(RenderSound, UntilEndsTheRunInTheMiddleOfABurst) {
    if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no soundfont installed";
    TestBand band;
    const std::string song = made_song("burst.mid", test_support::smf::burst(100'000));
    const fs::path trace = band.dir() / "trace.txt";
    const fs::path wav = band.dir() / "song.wav";
    ASSERT_EQ(run_render(
                  {"--until", "1", "--tail=0", "-o", wav.string(), "--trace", trace.string(), song},
                  band.dir())
                  .status,
              0);
    const double exit = exit_us(look_at(trace));
    EXPECT_GT(exit, 1e6);
    EXPECT_LT(exit, 1.05e6);
    EXPECT_NEAR(static_cast<double>(read_sound(wav).samples.size()) / 2, exit * 44100 / 1e6, 1.0);
}

TEST(RenderSound, SilentBeforeTheFirstNoteAndSoundingAtTheDrumHits) {
    if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no soundfont installed";
    TestBand band;
    const std::string song = made_song("roll.mid", test_support::smf::drum_roll());
    const fs::path trace = band.dir() / "trace.txt";
    const fs::path wav = band.dir() / "song.wav";
    ASSERT_EQ(run_render({"--until", "20", "--tail=0", "-o", wav.string(), "--trace",
                          trace.string(), song},
                         band.dir())
                  .status,
              0);
    const Seen seen = look_at(trace);
    const double start = seen.clock_started;
    const Sound sound = read_sound(wav);
    ASSERT_EQ(sound.sample_rate, 44100);
    ASSERT_EQ(sound.channels, 2);
    // The sound lasts to the run's end: the key at 20 s, then the program's closing work.
    ASSERT_GT(exit_us(seen), 20e6);
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / 2, exit_us(seen) * 44100 / 1e6, 1.0);

    auto sample_at = [&](double us) { return static_cast<std::size_t>(us * 44100 / 1e6); };
    auto rms = [&](std::size_t from, std::size_t frames) {
        double sum = 0;
        for (std::size_t i = 2 * from; i < 2 * (from + frames) && i < sound.samples.size(); ++i)
            sum += double{sound.samples[i]} * sound.samples[i];
        return std::sqrt(sum / (2.0 * frames));
    };
    std::vector<double> hits;
    for (const Dispatch& d : expected_pass(song).messages)
        if ((d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0 && start + d.us < 19.9e6)
            hits.push_back(start + d.us);
    ASSERT_GE(hits.size(), 10u);

    // Nothing at all before the first note; the first sound within a frame after it.
    const std::size_t first = sample_at(hits[0]);
    const auto onset =
        static_cast<std::size_t>(std::find_if(sound.samples.begin(), sound.samples.end(),
                                              [](float v) { return v != 0; }) -
                                 sound.samples.begin()) /
        2;
    EXPECT_GE(onset + 1, first);
    EXPECT_LT(onset, first + sample_at(kFrameUs));
    int sounding = 0;
    for (double hit : hits) sounding += rms(sample_at(hit), 1323) > 1e-3 ? 1 : 0;  // 30 ms
    EXPECT_GE(sounding, static_cast<int>(hits.size() * 9 / 10));
}

// A note of a warm pad with the reverb and chorus turned fully up, held for a second, then the
// song's end: what rings out after it is all that is left once the program has ended.
test_support::Bytes ringing_song() {
    using test_support::Bytes;
    const Bytes body = {0x00, 0xC0, 89,  0x00, 0xB0, 91,   127, 0x00, 0xB0, 93,   127,  0x00,
                        0x90, 60,   100, 0x81, 0x50, 0x80, 60,  64,   0x0A, 0xFF, 0x2F, 0x00};
    return test_support::smf::song(96, {body});
}

double peak_dbfs(const Sound& sound, std::size_t from_frame, std::size_t frames) {
    float peak = 0;
    for (std::size_t i = 2 * from_frame; i < 2 * (from_frame + frames); ++i)
        peak = std::max(peak, std::abs(sound.samples.at(i)));
    return 20 * std::log10(std::max(peak, 1e-9f));
}

TEST(RenderTail, TheSoundRingsOutAfterTheExitAndTheVideoHoldsItsLastPicture) {
    if (pc::mididrv::find_soundfont().empty()) GTEST_SKIP() << "no soundfont installed";
    TestBand band;
    const std::string song = made_song("ringing.mid", ringing_song());
    const auto render = [&](const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        for (const char* ending : {".wav", ".trace"}) {
            args.push_back(ending == std::string(".wav") ? "-o" : "--trace");
            args.push_back((band.dir() / (name + ending)).string());
        }
        args.push_back(song);
        EXPECT_EQ(run_render(args, band.dir()).status, 0) << name;
        return read_sound(band.dir() / (name + ".wav"));
    };
    const fs::path video = band.dir() / "rings.mkv";
    const Sound rings = render("rings", {"--raw", "-o", video.string()});
    const Sound cut = render("cut", {"--tail=0"});
    const Sound fixed = render("fixed", {"--tail=1.5"});
    const Seen seen = look_at(band.dir() / "cut.trace");
    const std::size_t exit_frame = cut.samples.size() / 2;
    ASSERT_NEAR(static_cast<double>(exit_frame), exit_us(seen) * 44100 / 1e6, 1.0);
    ASSERT_GT(exit_frame, 44100u);

    // Up to the exit the sound is what it was; then it rings out (the reverb still sounds) until
    // it has stayed below -90 dBFS for 100 ms, well within the 10 s bound.
    for (const Sound* longer : {&rings, &fixed}) {
        ASSERT_GT(longer->samples.size(), cut.samples.size());
        EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), longer->samples.begin()));
    }
    const std::size_t tail = rings.samples.size() / 2 - exit_frame;
    EXPECT_GT(tail, 4410u * 2);
    EXPECT_LT(tail, 44100u * 10);
    EXPECT_GT(peak_dbfs(rings, exit_frame, 4410), -60);
    EXPECT_LT(peak_dbfs(rings, exit_frame + tail - 4410, 4410), -90);
    EXPECT_GT(peak_dbfs(rings, exit_frame + tail - 8820, 4410), -90) << "ended later than needed";
    EXPECT_NEAR(static_cast<double>(fixed.samples.size() / 2 - exit_frame), 1.5 * 44100, 1.0);
    // The trace ends where the program did.
    EXPECT_EQ(read_trace(band.dir() / "rings.trace").size(), seen.lines.size());
    EXPECT_EQ(read_trace(band.dir() / "fixed.trace").back().us, exit_us(seen));

    // The video lasts as long as its sound, its last frames holding the stage as the program
    // last showed it (not the text screen it went back to).
    const double end_us = static_cast<double>(rings.samples.size() / 2) * 1e6 / 44100;
    const auto last = static_cast<std::int64_t>(std::ceil(end_us / kFrameUs)) - 1;
    const Media media = decode_media(video, [&](std::int64_t k) { return k >= last - 1; });
    EXPECT_NEAR(static_cast<double>(media.frames), static_cast<double>(last + 1), 1.0);
    EXPECT_NEAR(static_cast<double>(media.sound.samples.size() / 2), end_us * 44100 / 1e6, 2048.0);
    ASSERT_FALSE(media.kept.empty());
    const Picture& held = media.kept.back().second;
    EXPECT_TRUE(near(held.at(1, 1), TestBand::kBackground, 8));
    EXPECT_TRUE(
        near(held.at(TestBand::pad_x(36) + 8, TestBand::pad_y(36) + 8), TestBand::kColourA, 40));
}

// ---------------------------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::vector<std::string> song_and_band;
    const char* remove;  // a file of the band taken away first
    int status;
    std::string out_starts, err_is;
};

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

TEST(RenderErrors, TheProgramsOwnMessagesAndStatuses) {
    const std::string bad = made_song("bad.mid", test_support::text("This is no song at all."));
    const std::string good = made_song("scale.mid", test_support::smf::scale());
    const ErrorCase cases[] = {
        {"missing song",
         {"no-such-song.mid"},
         nullptr,
         1,
         "",
         "no-such-song.mid: No such file or directory\n"},
        {"corrupt song",
         {bad},
         nullptr,
         1,
         "Reading MIDI file\nError: Expecting MThd, corrupt midi file?\n\n",
         ""},
        // Without a layout there is no background name, and the data folder itself is opened.
        {"missing layout",
         {good, "nothere.stg"},
         nullptr,
         0,
         "Reading MIDI file\n",
         "nothere.stg: No such file or directory\n: Is a directory\n"},
        {"missing picture",
         {good},
         "b.rix",
         0,
         "Reading MIDI file\n",
         repeated("b.rix: No such file or directory\n", 61)},
    };
    const fs::path padstage = fs::path(PADSTAGE_BINARY_DIR) / "apps" / "padstage" / "padstage";
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestBand band;
        if (c.remove != nullptr) band.remove(c.remove);
        std::vector<std::string> args = {"--trace", "/dev/null"};
        args.insert(args.end(), c.song_and_band.begin(), c.song_and_band.end());
        const Result r = run_render(args, band.dir());
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.out, StartsWith(c.out_starts));
        EXPECT_EQ(r.err, c.err_is);
        // The live program ends the same way where it ends before it would play.
        if (c.status != 0 && fs::exists(padstage)) {
            // Without a MIDI driver, so that no audio device comes into it.
            const Result live =
                run_program(padstage, c.song_and_band, band.dir(), {"PADSTAGE_MIDI=none"});
            EXPECT_EQ(live.status, r.status);
            EXPECT_EQ(live.out, r.out);
            EXPECT_EQ(live.err, r.err);
        }
    }
}

// A song that comes through a pipe (a FIFO) plays as the file it carries.
TEST(RenderSongFromAPipe, TracesAsTheFileItCarries) {
    TestBand band;
    const std::string song = made_song("scale.mid", test_support::smf::scale());
    const fs::path pipe = band.dir() / "song.mid";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string write =
        "timeout 60 sh -c 'cat \"$0\" > \"$1\"' " + song + " " + pipe.string();
    std::thread writer([&] { static_cast<void>(std::system(write.c_str())); });
    const fs::path from_pipe = band.dir() / "pipe.txt";
    const fs::path from_file = band.dir() / "file.txt";
    const Result piped = run_render({"--trace", from_pipe.string(), pipe.string()}, band.dir());
    writer.join();
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(run_render({"--trace", from_file.string(), song}, band.dir()).status, 0);
    const auto text = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_GT(read_trace(from_file).size(), 100u);
    EXPECT_EQ(text(from_pipe), text(from_file));
}

TEST(RenderErrors, ASnapshotAfterTheRunsEndIsReported) {
    TestBand band;
    const fs::path late = band.dir() / "late.png";
    const Result r = run_render(
        {"--snapshot", "3600:" + late.string(), made_song("scale.mid", test_support::smf::scale())},
        band.dir());
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "Reading MIDI file\n");
    EXPECT_THAT(r.err, StartsWith("padstage-render: the run ended at "));
    EXPECT_THAT(r.err, HasSubstr("before the snapshot for " + late.string()));
}

}  // namespace
}  // namespace render_test
