// A WAV file of 16-bit stereo samples, written as they come. A file that grows past the 4 GiB
// a WAV header can count goes on as RF64, the standard extension for larger files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/padstage-render/sink.h"

typedef struct sf_private_tag SNDFILE;

namespace render {

class WavWriter final : public Sink {
  public:
    WavWriter(std::string path, int sample_rate);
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
    bool failed();

    std::string path_;
    int sample_rate_;
    SNDFILE* file_ = nullptr;
    std::vector<std::int16_t> samples_;
};

}  // namespace render
