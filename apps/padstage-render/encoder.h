// The ffmpeg program as a video encoder: 320 x 200 RGB frames and 16-bit stereo sound go to it
// through two pipes, and it scales, encodes and writes the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace render {

struct EncoderSettings {
    std::string program = "ffmpeg";
    std::string path;               // .mp4, .mkv or .webm
    int width = 640, height = 480;  // the size in the file
    int frame_rate = 70;
    int sample_rate = 44100;
};

class Encoder {
  public:
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Starts the program; false with a message in error() when it cannot be run.
    bool start(const EncoderSettings& settings);
    // One frame of 320 x 200 x 3 bytes.
    bool write_video(std::span<const std::uint8_t> rgb);
    // Interleaved left, right.
    bool write_audio(std::span<const std::int16_t> samples);
    // Ends both streams and waits for the program; false when it failed.
    bool finish();
    [[nodiscard]] const std::string& error() const { return error_; }

    [[nodiscard]] static std::vector<std::string> command(const EncoderSettings& settings);

  private:
    struct Stream {
        int fd = -1;
        std::vector<std::uint8_t> pending;
        std::size_t sent = 0;
    };
    bool queue(Stream& stream, const void* data, std::size_t bytes);
    bool pump(std::size_t keep_at_most);
    void close_streams();

    Stream video_, audio_;
    pid_t child_ = -1;
    std::string program_;
    std::string error_;
};

}  // namespace render
