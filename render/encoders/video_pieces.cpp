#include "render/encoders/video_pieces.h"

#include <algorithm>

#include "render/encoders/repeats.h"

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
        return frames_.open(size.width, size.height, format) &&
               converter_.open(size.width, size.height, format, av::has_alpha(format));
    }
    // Null when memory ran out.
    [[nodiscard]] av::Frame of(const Image& screen) const {
        av::Frame frame = frames_.get();
        if (by_colour_ && (!frame || palette_.draw(screen, *frame))) return frame;
        return converter_.convert(fit(screen, size_), std::move(frame));
    }

  private:
    FrameSize size_{0, 0};
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    av::PaletteConverter palette_;
    av::PictureConverter converter_;
    av::FramePool frames_;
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

// Sends a frame (null: the end) and takes the packets it gave, in order; a message when it
// failed, else nothing.
std::string VideoPieces::send(AVCodecContext& codec, const AVFrame* frame, Repeats* repeats,
                              std::vector<av::Packet>& packets) {
    std::vector<av::Packet> made;
    std::string error;
    if (!av::encode(codec, frame, made, error)) return error;
    for (av::Packet& p : made) {
        if (repeats != nullptr && !repeats->take(*p))
            return std::string("cannot show the ") + codec.codec->name +
                   " encoder's pictures again";
        packets.push_back(std::move(p));
    }
    return error;
}

// A picture shown for several frames is encoded once where the stream can show it again
// without the encoder, once the encoder has given back every frame sent to it.
std::string VideoPieces::encode(const Piece& piece, std::vector<av::Packet>& packets) const {
    std::string error;
    const av::Codec codec = open_(error);
    if (!codec) return error;
    Pictures pictures;
    if (!pictures.open(size_, format_)) return "cannot convert pictures for the encoder";
    const std::unique_ptr<Repeats> repeats = repeats_for(*codec);
    std::int64_t pts = piece.first_frame;
    std::int64_t framed = 0;  // frames sent to the encoder or shown again
    for (const auto& [screen, count] : piece.runs) {
        const av::Frame picture = pictures.of(*screen);
        for (std::uint64_t i = 0; i < count; ++i) {
            if (*cut_short_) return "cut short";
            av::Packet again;
            if (i > 0 && repeats && static_cast<std::int64_t>(packets.size()) == framed)
                again = repeats->again();
            if (again) {
                again->pts = again->dts = pts++;
                packets.push_back(std::move(again));
                ++framed;
                continue;
            }
            const av::Frame frame(picture ? av_frame_clone(picture.get()) : nullptr);
            if (!frame) return "out of memory";
            frame->pts = pts++;
            ++framed;
            if (error = send(*codec, frame.get(), repeats.get(), packets); !error.empty())
                return error;
        }
    }
    if (error = send(*codec, nullptr, repeats.get(), packets); !error.empty()) return error;
    for (const av::Packet& p : packets)
        if (p->duration == 0) p->duration = 1;
    return error;
}

}  // namespace render
