// A WAV file of 16-bit stereo samples, written as they come: plain PCM WAV (format 1, the form
// every program reads) for as long as its 32-bit sizes can count the sound, then RF64, the
// standard extension for larger files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output_file/output_file.h"
#include "render/run/sink.h"

namespace render {

// The most sound a plain WAV file can hold: its RIFF size counts the 36 header bytes after it
// and the data.
inline constexpr std::uint64_t kMostPlainWavData = 0xFFFF'FFFFull - 36;

class WavWriter final : public Sink {
  public:
    // A file that grows past `most_plain_data` bytes of sound goes on as RF64.
    WavWriter(std::string path, int sample_rate, std::uint64_t most_plain_data = kMostPlainWavData);
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open() override;

    bool add_sound(std::span<const float> samples) override;
    bool add_frames(const std::shared_ptr<const Image>&, std::uint64_t) override { return true; }
    bool finish() override;
    void discard() override;
    [[nodiscard]] bool wants_frames() const override { return false; }
    [[nodiscard]] bool wants_sound() const override { return true; }

  private:
    bool write_at(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
    bool write_header();
    bool become_rf64();
    bool failed(int error);

    std::string path_;
    int sample_rate_;
    std::uint64_t most_plain_data_;
    std::unique_ptr<output::File> file_;
    bool seekable_ = true;
    bool rf64_ = false;
    std::uint64_t data_bytes_ = 0;  // of sound written
    std::vector<std::uint8_t> samples_;
};

}  // namespace render
