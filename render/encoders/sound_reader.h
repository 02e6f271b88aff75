// A sound file decoded by the FFmpeg libraries: its first sound stream, converted to interleaved
// stereo floats at a chosen rate as it is read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/encoders/av.h"
#include "render/run/encoders.h"

namespace render {

class FileSoundReader final : public SoundReader {
  public:
    FileSoundReader();
    ~FileSoundReader() override;
    // False with a message (without the file's name) when the file has no sound to decode. A
    // FIFO or device is read without waiting where nothing could end the wait: one that nothing
    // writes to is refused at once, and one whose writer stops writing is waited for while
    // `patient` says so, and ends there.
    bool open(const std::string& path, int sample_rate, std::string& error,
              const std::function<bool()>& patient);
    std::size_t read(float* out, std::size_t frames) override;

  private:
    struct CloseInput {
        void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
    };
    // Decodes the next stretch into the buffer; false at the end.
    bool decode_more();
    bool convert(const AVFrame* frame);

    class PipeInput;
    std::unique_ptr<PipeInput> pipe_;  // first, so that it goes after the input it feeds
    std::unique_ptr<AVFormatContext, CloseInput> format_;
    av::Codec decoder_;
    std::unique_ptr<SwrContext, av::FreeSwr> resampler_;
    int stream_ = -1;
    int sample_rate_ = 0;
    av::Packet packet_;
    av::Frame frame_;
    std::vector<float> buffer_;  // decoded, not yet read
    std::size_t taken_ = 0;      // samples of the buffer already read
    bool input_ended_ = false, ended_ = false;
};

}  // namespace render
