#include "apps/padstage-render/video_pieces.h"

#include <algorithm>

namespace render {
namespace {

// A piece ends early after this many different pictures, which bounds the memory a waiting
// piece holds however busy the screen is.
constexpr std::size_t kMostPicturesInAPiece = 32;

// Screens as frames for an encoder: drawn from their colours where the format allows it, else
// fitted to the frame and converted pixel by pixel.
class Pictures {
  public:
    bool open(const FrameSize& size, AVPixelFormat format) {
        size_ = size;
        format_ = format;
        by_colour_ = palette_.open(size, format);
        return converter_.open(size.width, size.height, format, av::has_alpha(format));
    }
    // Null when memory ran out.
    [[nodiscard]] av::Frame of(const Image& screen) const {
        if (by_colour_) {
            av::Frame frame = av::picture_frame(size_.width, size_.height, format_);
            if (!frame || palette_.draw(screen, *frame)) return frame;
        }
        return converter_.convert(fit(screen, size_));
    }

  private:
    FrameSize size_{0, 0};
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    av::PaletteConverter palette_;
    av::PictureConverter converter_;
    bool by_colour_ = false;
};

}  // namespace

VideoPieces::VideoPieces(EncoderJobs::OpenEncoder open, EncoderJobs::WritePacket write,
                         FrameSize size, AVPixelFormat format, std::uint64_t frames_per_piece,
                         int threads, EncoderJobs::CutShort cut_short)
    : open_(std::move(open)),
      size_(size),
      format_(format),
      frames_per_piece_(frames_per_piece),
      cut_short_(cut_short),
      jobs_(std::move(write), threads, std::move(cut_short)) {}

bool VideoPieces::add(const std::shared_ptr<const Image>& screen, std::uint64_t count) {
    if (!error().empty()) return false;
    while (count > 0) {
        const std::uint64_t taken = std::min(count, frames_per_piece_ - current_->frames);
        if (current_->runs.empty() || current_->runs.back().first != screen)
            current_->runs.emplace_back(screen, 0);
        current_->runs.back().second += taken;
        current_->frames += taken;
        count -= taken;
        if (current_->frames == frames_per_piece_ || current_->runs.size() >= kMostPicturesInAPiece)
            if (!hand_on()) return false;
    }
    return true;
}

bool VideoPieces::hand_on() {
    if (current_->frames == 0) return error().empty();
    current_->first_frame = next_frame_;
    next_frame_ += static_cast<std::int64_t>(current_->frames);
    std::shared_ptr<const Piece> piece = std::move(current_);
    current_ = std::make_shared<Piece>();
    return jobs_.add(
        [this, piece](std::vector<av::Packet>& packets) { return encode(*piece, packets); });
}

bool VideoPieces::finish() {
    return hand_on() && jobs_.finish();
}

// Encodes the first of `count` frames showing `picture` and gives its packet again for each of
// the others; returns how many of the frames it took (only the first when the encoder did not
// give exactly one packet for it at once, none when it failed).
std::uint64_t VideoPieces::repeat(AVCodecContext& codec, const AVFrame& picture, std::int64_t& pts,
                                  std::uint64_t count, std::vector<av::Packet>& packets) {
    const av::Frame frame(av_frame_clone(&picture));
    std::vector<av::Packet> made;
    std::string error;
    if (!frame) return 0;
    frame->pts = pts;
    if (!av::encode(codec, frame.get(), made, error)) return 0;
    std::uint64_t taken = 1;
    for (const bool alone = made.size() == 1; alone && taken < count; ++taken) {
        av::Packet p(av_packet_clone(made[0].get()));
        if (!p) break;
        p->pts = p->dts = pts + static_cast<std::int64_t>(taken);
        made.push_back(std::move(p));
    }
    for (av::Packet& p : made) packets.push_back(std::move(p));
    pts += static_cast<std::int64_t>(taken);
    return taken;
}

std::string VideoPieces::encode(const Piece& piece, std::vector<av::Packet>& packets) const {
    std::string error;
    const av::Codec codec = open_(error);
    if (!codec) return error;
    Pictures pictures;
    if (!pictures.open(size_, format_)) return "cannot convert pictures for the encoder";
    // Where every frame stands alone (a key frame each), a picture shown for several frames is
    // encoded once.
    const AVCodecDescriptor* kind = avcodec_descriptor_get(codec->codec_id);
    const bool intra_only =
        codec->gop_size == 1 || (kind != nullptr && (kind->props & AV_CODEC_PROP_INTRA_ONLY) != 0);
    std::int64_t pts = piece.first_frame;
    for (const auto& [screen, count] : piece.runs) {
        const av::Frame picture = pictures.of(*screen);
        const std::uint64_t repeated =
            intra_only && picture ? repeat(*codec, *picture, pts, count, packets) : 0;
        for (std::uint64_t i = repeated; i < count; ++i) {
            if (*cut_short_) return "cut short";
            const av::Frame frame(picture ? av_frame_clone(picture.get()) : nullptr);
            if (!frame) return "out of memory";
            frame->pts = pts++;
            if (!av::encode(*codec, frame.get(), packets, error)) return error;
        }
    }
    if (!av::encode(*codec, nullptr, packets, error)) return error;
    for (const av::Packet& p : packets)
        if (p->duration == 0) p->duration = 1;
    return error;
}

}  // namespace render
