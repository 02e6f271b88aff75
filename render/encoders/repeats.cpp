#include "render/encoders/repeats.h"

#include "render/encoders/h264_repeats.h"
#include "render/encoders/vp9_repeats.h"

namespace render {
namespace {

// Where every frame stands alone (a key frame each), a picture is shown again by its packet.
class KeyFrameRepeats final : public Repeats {
  public:
    bool take(AVPacket& packet) override {
        last_.reset(av_packet_clone(&packet));
        return true;
    }
    [[nodiscard]] av::Packet again() override {
        return av::Packet(last_ ? av_packet_clone(last_.get()) : nullptr);
    }

  private:
    av::Packet last_;
};

}  // namespace

std::unique_ptr<Repeats> repeats_for(const AVCodecContext& codec) {
    const AVCodecDescriptor* kind = avcodec_descriptor_get(codec.codec_id);
    if (codec.gop_size == 1 || (kind != nullptr && (kind->props & AV_CODEC_PROP_INTRA_ONLY) != 0))
        return std::make_unique<KeyFrameRepeats>();
    if (codec.codec_id == AV_CODEC_ID_H264 && codec.extradata != nullptr)
        return H264Repeats::from({codec.extradata, static_cast<std::size_t>(codec.extradata_size)});
    // The transparency of VP9 goes with each frame, beside it.
    if (codec.codec_id == AV_CODEC_ID_VP9 && !av::has_alpha(codec.pix_fmt))
        return std::make_unique<Vp9Repeats>();
    return nullptr;
}

}  // namespace render
