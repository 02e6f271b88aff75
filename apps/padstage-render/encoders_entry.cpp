// The encoders' module: what it offers the program that loads it.
#include "apps/padstage-render/av.h"
#include "apps/padstage-render/encoders.h"
#include "apps/padstage-render/frame_sequence.h"
#include "apps/padstage-render/image_file.h"
#include "apps/padstage-render/media_file.h"
#include "apps/padstage-render/sound_reader.h"

namespace render {
namespace {

// Holds no state, so one const object can serve every caller; each sink or reader it makes belongs
// to the caller.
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
        // The qualifier is needed: a plain write_image would find this member first and call
        // itself.
        return render::write_image(path, image, error, patient);
    }
    std::unique_ptr<SoundReader> read_sound(const std::string& path, int sample_rate,
                                            std::string& error,
                                            const std::function<bool()>& patient) const override {
        auto reader = std::make_unique<FileSoundReader>();
        std::string why;
        // On failure the reader is destroyed, and error gets the reason with the path in front; on
        // success error is left untouched.
        if (reader->open(path, sample_rate, why, patient)) return reader;
        error = "cannot read the sound " + path + ": " + why;
        return nullptr;
    }
};

}  // namespace
}  // namespace render

// C linkage keeps the name unmangled, so that a loader can look it up as written.
extern "C" __attribute__((visibility("default"))) const render::Encoders*
padstage_render_encoders() {
    // The initializer runs once, on the first call, so the libraries are quiet before an encoder
    // can be made. The caller must not delete the object.
    static const render::FfmpegEncoders encoders = [] {
        render::av::quiet();
        return render::FfmpegEncoders{};
    }();
    return &encoders;
}
