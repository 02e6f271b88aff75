// WAV files as the renderer writes them: plain PCM WAV, byte for byte the form strict readers
// take, and RF64 once the sound outgrows what a plain file's sizes can count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media.h"
#include "render/sound/wav_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace render_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
    return {b.begin() + static_cast<std::ptrdiff_t>(at),
            b.begin() + static_cast<std::ptrdiff_t>(at + 4)};
}

// `frames` frames of a ramp, given to the writer in pieces of 1000.
void write_wav(const fs::path& path, std::uint64_t most_plain, int frames) {
    render::WavWriter wav(path.string(), kRate, most_plain);
    ASSERT_TRUE(wav.open()) << wav.error();
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) samples.insert(samples.end(), {i / 32767.0f, -i / 32767.0f});
    for (std::size_t at = 0; at < samples.size(); at += 2000) {
        const std::size_t n = std::min<std::size_t>(2000, samples.size() - at);
        ASSERT_TRUE(wav.add_sound(std::span(samples).subspan(at, n))) << wav.error();
    }
    ASSERT_TRUE(wav.finish()) << wav.error();
}

// The fmt chunk of 16-bit stereo PCM at 44.1 kHz, at `at`.
void expect_pcm_format(const std::vector<std::uint8_t>& b, std::size_t at) {
    EXPECT_EQ(tag(b, at), "fmt ");
    EXPECT_EQ(le(b, at + 4, 4), 16u);
    EXPECT_EQ(le(b, at + 8, 2), 1u);  // WAVE_FORMAT_PCM
    EXPECT_EQ(le(b, at + 10, 2), 2u);
    EXPECT_EQ(le(b, at + 12, 4), std::uint64_t{kRate});
    EXPECT_EQ(le(b, at + 16, 4), std::uint64_t{kRate} * 4);
    EXPECT_EQ(le(b, at + 20, 2), 4u);
    EXPECT_EQ(le(b, at + 22, 2), 16u);
}

void expect_ramp(const fs::path& path, int frames) {
    const Sound s = read_sound(path);
    ASSERT_EQ(s.samples.size(), 2u * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; i += 997) {
        EXPECT_NEAR(s.samples[2 * i] * 32768.0f, i, 1.01f) << i;
        EXPECT_NEAR(s.samples[2 * i + 1] * 32768.0f, -i, 1.01f) << i;
    }
}

TEST(RenderWav, PlainPcmWavWhileTheSizesCanCountTheSound) {
    const test_support::TempDir dir;
    const fs::path path = dir.path() / "a.wav";
    constexpr int kFrames = 30'000;
    write_wav(path, render::kMostPlainWavData, kFrames);
    const std::vector<std::uint8_t> b = bytes_of(path);
    ASSERT_EQ(b.size(), 44u + 4 * kFrames);
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    expect_pcm_format(b, 12);
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le(b, 40, 4), 4u * kFrames);
    expect_ramp(path, kFrames);

    // Python's own reader takes nothing but format 1.
    const fs::path python = "/usr/bin/python3";
    if (!fs::exists(python)) GTEST_SKIP() << "no Python";
    const test_support::ProgramRun r = test_support::run_process(
        python, {"-c",
                 "import sys, wave\n"
                 "w = wave.open(sys.argv[1])\n"
                 "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n",
                 path.string()});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "2 2 44100 " + std::to_string(kFrames) + "\n");
}

// The file is written beside its name until it is whole, and its header counts all the sound
// it holds after every write, so that the file a killed run left is whole too.
TEST(RenderWav, TheHeaderCountsTheSoundAfterEveryWrite) {
    const test_support::TempDir dir;
    const fs::path path = dir.path() / "cut.wav";
    render::WavWriter wav(path.string(), kRate);
    ASSERT_TRUE(wav.open());
    ASSERT_TRUE(wav.add_sound(std::vector<float>(2 * 1000, 0.5f)));
    ASSERT_TRUE(wav.add_sound(std::vector<float>(2 * 500, 0.5f)));
    EXPECT_FALSE(fs::exists(path));
    const fs::directory_iterator beside(dir.path());
    ASSERT_NE(beside, fs::directory_iterator());
    const std::vector<std::uint8_t> b = bytes_of(beside->path());
    ASSERT_EQ(b.size(), 44u + 4 * 1500);
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(le(b, 40, 4), 4u * 1500);
}

// Past the plain limit (made small here) the sound moves on to make room for RF64's sizes.
TEST(RenderWav, RF64OnceTheSoundOutgrowsAPlainFile) {
    const test_support::TempDir dir;
    const fs::path path = dir.path() / "big.wav";
    constexpr int kFrames = 30'000;
    write_wav(path, 4 * 20'500, kFrames);
    const std::vector<std::uint8_t> b = bytes_of(path);
    ASSERT_EQ(b.size(), 80u + 4 * kFrames);
    EXPECT_EQ(tag(b, 0), "RF64");
    EXPECT_EQ(le(b, 4, 4), 0xFFFF'FFFFu);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "ds64");
    EXPECT_EQ(le(b, 16, 4), 28u);
    EXPECT_EQ(le(b, 20, 8), b.size() - 8);
    EXPECT_EQ(le(b, 28, 8), 4u * kFrames);
    EXPECT_EQ(le(b, 36, 8), std::uint64_t{kFrames});
    expect_pcm_format(b, 48);
    EXPECT_EQ(tag(b, 72), "data");
    EXPECT_EQ(le(b, 76, 4), 0xFFFF'FFFFu);
    expect_ramp(path, kFrames);
}

}  // namespace
}  // namespace render_test
