// The encoders' module: what it offers the program that loads it.
#include "render/encoders/av.h"
#include "render/encoders/frame_sequence.h"
#include "render/encoders/image_file.h"
#include "render/encoders/media_file.h"
#include "render/encoders/sound_reader.h"
#include "render/run/encoders.h"

namespace render {
namespace {

// Holds no state of its own: each call builds a new object or passes straight on, so one constant
// instance can serve every caller.
class FfmpegEncoders final : public Encoders {
  public:
    std::unique_ptr<Sink> media_file(MediaSettings settings) const override {
        return std::make_unique<MediaFile>(std::move(settings));
    }
    std::unique_ptr<Sink> frame_sequence(std::string pattern, FrameSize size) const override {
        return std::make_unique<FrameSequence>(std::move(pattern), size);
    }
    bool write_image(const std::string& path, const Image& image, std::string& error,
                     const std::function<bool()>& patient) const override {
        // The qualifier is needed: a plain write_image would find this method first and call
        // itself without end.
        return render::write_image(path, image, error, patient);
    }
    std::unique_ptr<SoundReader> read_sound(const std::string& path, int sample_rate,
                                            std::string& error,
                                            const std::function<bool()>& patient) const override {
        auto reader = std::make_unique<FileSoundReader>();
        // The reader's reason is kept apart so that the caller's `error` changes only on failure,
        // when it also names the file.
        std::string why;
        if (reader->open(path, sample_rate, why, patient)) return reader;
        error = "cannot read the sound " + path + ": " + why;
        return nullptr;
    }
};

}  // namespace
}  // namespace render

// C linkage keeps the symbol's name unmangled, and default visibility exports it even when the
// module is built with hidden symbols, so it can be looked up by name.
extern "C" __attribute__((visibility("default"))) const render::Encoders*
padstage_render_encoders() {
    // Built on the first call, once even if threads race for it, so quiet() runs before any
    // encoder is handed out. The caller gets a pointer to this static object and must not delete
    // it.
    static const render::FfmpegEncoders encoders = [] {
        render::av::quiet();
        return render::FfmpegEncoders{};
    }();
    return &encoders;
}
