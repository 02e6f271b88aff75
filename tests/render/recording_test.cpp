// The user's own recording as the sound (--audio): a made recording with a click at each of a
// made song's hits, placed by its offset from the song's start, must click on the frames where
// the pads change, last exactly as long as the video, and need no synthesizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "media.h"
#include "support.h"

namespace render_test {
namespace {

constexpr double kVgaRate = 25'175'000.0 / (800 * 449);
constexpr int kNote = 38;
const std::vector<double> kHits = {1.0, 2.0, 3.25};
constexpr double kLead = 0.75;  // the recording began this long before the song

// A mono FLAC recording at 48 kHz of `seconds`, a short loud click at `lead` + each hit.
void write_recording(const fs::path& path, double seconds, double lead) {
    constexpr int kRate = 48000;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate), 0.0f);
    for (double hit : kHits) {
        const auto at = static_cast<std::size_t>(std::lround((lead + hit) * kRate));
        for (std::size_t i = 0; i < 240 && at + i < samples.size(); ++i)
            samples[at + i] = i % 24 < 12 ? 0.8f : -0.8f;
    }
    sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// When the sound first rises above a level after each second boundary before a hit: the clicks'
// onsets, in seconds of the file.
std::vector<double> onsets(const Sound& s, double from) {
    std::vector<double> found;
    const std::size_t frames = s.samples.size() / 2;
    auto i = static_cast<std::size_t>(from * s.sample_rate);
    while (i < frames) {
        if (std::abs(s.samples[2 * i]) > 0.3f && std::abs(s.samples[2 * i + 1]) > 0.3f) {
            found.push_back(s.start_seconds + static_cast<double>(i) / s.sample_rate);
            i += static_cast<std::size_t>(s.sample_rate / 2);  // past this click
        } else {
            ++i;
        }
    }
    return found;
}

struct RecordedRun {
    std::vector<double> note_ons;  // when the program sent the hits' note-ons
    double end = 0;                // when the run ended
};

RecordedRun run_with_recording(const TestBand& band, const std::vector<std::string>& options) {
    const fs::path song = band.dir() / "hits.mid";
    write_drum_song(song, kHits, kNote, 4);
    const fs::path empty = band.dir() / "nothing";
    fs::create_directories(empty);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--trace", (band.dir() / "trace.txt").string(), song.string()});
    // No soundfont anywhere: the recording needs no synthesizer.
    const Result r = run_program(render_binary(), args, band.dir(),
                                 {"XDG_DATA_HOME=" + empty.string(),
                                  "XDG_DATA_DIRS=" + empty.string(), "HOME=" + empty.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    RecordedRun run;
    const std::vector<TraceLine> lines = read_trace(band.dir() / "trace.txt");
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i].word == "um" && lines[i].args == std::vector<std::string>{"16", "99"} &&
            lines[i + 2].args == std::vector<std::string>{"16", "64"})
            run.note_ons.push_back(lines[i].us / 1e6);
    if (!lines.empty()) run.end = lines.back().us / 1e6;
    return run;
}

TEST(RenderRecording, ClicksFallOnThePadsFramesAfterTheOffset) {
    TestBand band;
    const fs::path recording = band.dir() / "take.flac";
    write_recording(recording, 9, kLead);  // longer than the run: cut at its end
    const fs::path video = band.dir() / "v.mp4", wav = band.dir() / "s.wav";
    const RecordedRun run =
        run_with_recording(band, {"--audio=" + recording.string(), "--audio-offset=-0.75", "-o",
                                  video.string(), "-o", wav.string()});
    ASSERT_EQ(run.note_ons.size(), kHits.size());

    // The WAV file holds the recording itself: each click exactly where its hit's note-on went
    // out, give or take the clock's interrupt period and the work after it.
    const Sound exact = read_sound(wav);
    EXPECT_NEAR(static_cast<double>(exact.samples.size()) / 2 / exact.sample_rate, run.end, 1e-4);
    const std::vector<double> clicks = onsets(exact, 0);
    ASSERT_EQ(clicks.size(), kHits.size());
    for (std::size_t i = 0; i < kHits.size(); ++i) EXPECT_NEAR(clicks[i], run.note_ons[i], 0.01);

    // In the video each click sounds within a frame of the first frame that shows the pad
    // struck, and the frame before shows it at rest.
    std::vector<std::int64_t> wanted;
    for (double t : run.note_ons) {
        const auto struck = static_cast<std::int64_t>(std::ceil(t * kVgaRate));
        wanted.insert(wanted.end(), {struck - 1, struck});
    }
    const Media m = decode_media(video, [&](std::int64_t k) {
        return std::find(wanted.begin(), wanted.end(), k) != wanted.end();
    });
    ASSERT_EQ(m.kept.size(), wanted.size());
    EXPECT_NEAR(m.sound.start_seconds +
                    static_cast<double>(m.sound.samples.size()) / 2 / m.sound.sample_rate -
                    m.video_start,
                run.end, 0.03);
    const std::vector<double> heard = onsets(m.sound, 0);
    ASSERT_EQ(heard.size(), kHits.size());
    const int x = TestBand::pad_x(kNote) * 4 + 32, y = TestBand::pad_y(kNote) * 24 / 5 + 38;
    for (std::size_t i = 0; i < kHits.size(); ++i) {
        SCOPED_TRACE("hit " + std::to_string(i));
        const std::uint8_t* before = m.kept[2 * i].second.at(x, y);
        const std::uint8_t* struck = m.kept[2 * i + 1].second.at(x, y);
        EXPECT_GT(before[0], 200);  // picture A, red
        EXPECT_GT(struck[1], 200);  // picture B, green
        const double first_struck = static_cast<double>(m.kept[2 * i + 1].first) / kVgaRate;
        EXPECT_NEAR(heard[i] - m.video_start, first_struck, 1 / kVgaRate);
    }
}

// A recording shorter than the run is padded with silence; one placed later than the song's
// start begins later by as much.
TEST(RenderRecording, AShortRecordingIsPaddedAndALaterOneStartsLater) {
    TestBand band;
    const fs::path recording = band.dir() / "take.flac";
    write_recording(recording, 2.5, 0);
    const fs::path wav = band.dir() / "s.wav";
    const RecordedRun run = run_with_recording(
        band, {"--audio=" + recording.string(), "--audio-offset=0.5", "-o", wav.string()});
    ASSERT_EQ(run.note_ons.size(), kHits.size());
    const Sound s = read_sound(wav);
    EXPECT_NEAR(static_cast<double>(s.samples.size()) / 2 / s.sample_rate, run.end, 1e-4);
    // The clicks at 1 s and 2 s of the recording, half a second after those hits; the third
    // is past the recording's end.
    const std::vector<double> clicks = onsets(s, 0);
    ASSERT_EQ(clicks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_NEAR(clicks[i], run.note_ons[i] + 0.5, 0.01);
    float after = 0;
    for (std::size_t i = static_cast<std::size_t>((clicks[1] + 0.1) * s.sample_rate) * 2;
         i < s.samples.size(); ++i)
        after = std::max(after, std::abs(s.samples[i]));
    EXPECT_EQ(after, 0.0f);
}

TEST(RenderRecording, NoAudioWritesTheVideoAloneWithoutASynthesizer) {
    TestBand band;
    const fs::path video = band.dir() / "v.mp4";
    const RecordedRun run = run_with_recording(band, {"--no-audio", "-o", video.string()});
    const Media m = decode_media(video);
    EXPECT_EQ(m.video_codec, "h264");
    EXPECT_EQ(m.audio_codec, "");
    EXPECT_NEAR(m.video_seconds, run.end, 1 / kVgaRate);
}

TEST(RenderRecording, ARecordingThatCannotBeReadIsSaidAndNothingIsWritten) {
    TestBand band;
    std::ofstream(band.dir() / "text.mp3") << "not a sound\n";
    const fs::path song = band.dir() / "hits.mid";
    write_drum_song(song, kHits, kNote, 4);
    const fs::path video = band.dir() / "v.mp4";
    const struct {
        std::string file, says;
    } cases[] = {
        {(band.dir() / "none.flac").string(), "No such file or directory"},
        {band.dir().string(), "Is a directory"},
        {"/dev/zero", "not a sound file that can be decoded"},
        {(band.dir() / "text.mp3").string(), "not a sound file that can be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Result r =
            run_render({"--audio", c.file, "-o", video.string(), song.string()}, band.dir());
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, "padstage-render: cannot read the sound " + c.file + ": " + c.says + "\n");
        EXPECT_FALSE(fs::exists(video));
    }
}

}  // namespace
}  // namespace render_test
