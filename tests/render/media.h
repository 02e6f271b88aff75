// Reading back what padstage-render wrote: PNG pictures, WAV sound, and video and sound files
// decoded by the FFmpeg libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace render_test {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> alpha;  // a byte a pixel, when the picture has transparency
    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

[[nodiscard]] Picture read_png(const std::filesystem::path& path);

struct Sound {
    int sample_rate = 0, channels = 0;
    std::vector<float> samples;  // interleaved
    double start_seconds = 0;    // the time of the first sample
};
[[nodiscard]] Sound read_sound(const std::filesystem::path& path);

struct Rate {
    int num = 0, den = 1;
    bool operator==(const Rate&) const = default;
};

// What a media file holds, as its demuxer and decoders see it.
struct Media {
    bool opened = false;
    std::string video_codec, pixel_format, audio_codec, profile;
    int level = 0;  // the video stream's, as its parameters give it
    int width = 0, height = 0;
    Rate r_frame_rate, avg_frame_rate;
    std::int64_t frames = 0;               // decoded
    std::vector<std::int64_t> key_frames;  // the indices of those that are key frames
    double video_start = 0;                // the first frame's time
    double video_seconds = 0;              // from the first frame's start to the last one's end
    Sound sound;                           // decoded, stereo float
    std::vector<std::pair<std::int64_t, Picture>> kept;  // RGB frames chosen by `keep`
};

// Decodes every frame and the whole sound; frames for which `keep(index)` is true are kept as
// RGB pictures.
[[nodiscard]] Media decode_media(const std::filesystem::path& path,
                                 const std::function<bool(std::int64_t)>& keep = {});

}  // namespace render_test
