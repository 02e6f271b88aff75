// A WAV file of 16-bit stereo samples, written as they come.
#pragma once

#include <cstdint>
#include <span>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace render {

class WavWriter {
  public:
    WavWriter(const std::string& path, int sample_rate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    [[nodiscard]] bool ok() const { return file_ != nullptr && !failed_; }
    // The system's reason when opening or writing failed.
    [[nodiscard]] std::string error() const;
    // Interleaved left, right.
    void write(std::span<const std::int16_t> samples);
    // Completes the file; false when something could not be written.
    bool close();

  private:
    SNDFILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace render
