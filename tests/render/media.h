// Reading back what padstage-render wrote: PNG pictures, WAV sound and video frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace render_test {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

[[nodiscard]] Picture read_png(const std::filesystem::path& path);

struct Sound {
    int sample_rate = 0, channels = 0;
    std::vector<float> samples;  // interleaved
};
[[nodiscard]] Sound read_sound(const std::filesystem::path& path);

// Every frame of the video at 70 a second (repeats restored), decoded by the ffmpeg program.
[[nodiscard]] std::vector<Picture> read_video_frames(const std::filesystem::path& path, int width,
                                                     int height);

[[nodiscard]] bool have_program(const std::string& name);

}  // namespace render_test
