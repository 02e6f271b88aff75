// The outputs that the FFmpeg libraries make: video, compressed sound, and PNG or JPEG pictures.
// They live in a module of their own (padstage-render-encoders.so), loaded only by a run that
// makes one of them, so that every other run starts without mapping those libraries.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "render/run/frame.h"
#include "render/run/options.h"
#include "render/run/sink.h"

namespace render {

struct MediaSettings {
    std::string path;  // .mp4, .mov, .mkv, .webm: picture and sound; .flac, .ogg, .opus: sound
    FrameSize size{1280, 960};
    FrameRate fps = kVgaRefresh;
    int sample_rate = kSampleRate;  // of the sound given
    bool lossless_audio = false;
    bool yuv444 = false;
    bool sound = true;           // a video without sound when false
    bool alpha = false;          // transparent outside the pads
    std::optional<int> quality;  // the video encoder's constant-quality factor
    int processors = 2;          // this process may run on: the encoders share them
};

// A recording decoded to interleaved stereo at a chosen rate, read from its start on.
class SoundReader {
  public:
    virtual ~SoundReader() = default;
    // Up to `frames` frames (two samples each) into `out`; fewer only at the end.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
};

class Encoders {
  public:
    virtual ~Encoders() = default;

    // Outputs still to be opened.
    [[nodiscard]] virtual std::unique_ptr<Sink> media_file(MediaSettings settings) const = 0;
    // Every frame as a PNG file named from a pattern such as frames/%05d.png.
    [[nodiscard]] virtual std::unique_ptr<Sink> frame_sequence(std::string pattern,
                                                               FrameSize size) const = 0;
    // The picture as a PNG file, or JPEG when the name ends in .jpg or .jpeg, waiting for a
    // pipe's reader while `patient` says so; false with a message naming the file.
    virtual bool write_image(const std::string& path, const Image& image, std::string& error,
                             const std::function<bool()>& patient) const = 0;
    // A sound file of any kind the libraries decode, at `sample_rate`; null with a message
    // naming the file when it has no sound that can be decoded. A pipe whose writer stops is
    // waited for while `patient` says so.
    [[nodiscard]] virtual std::unique_ptr<SoundReader> read_sound(
        const std::string& path, int sample_rate, std::string& error,
        const std::function<bool()>& patient) const = 0;
};

// The module's one entry point, an extern "C" function of this name: it returns the module's
// encoders, which last as long as the module is loaded.
using EncodersEntry = const Encoders* (*)();
inline constexpr const char* kEncodersEntry = "padstage_render_encoders";

}  // namespace render
