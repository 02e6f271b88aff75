#include "apps/padstage-render/video_pieces.h"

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
        return converter_.open(size.width, size.height, format);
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

VideoPieces::VideoPieces(OpenEncoder open, WritePacket write, FrameSize size, AVPixelFormat format,
                         std::uint64_t frames_per_piece, int threads)
    : open_(std::move(open)),
      write_(std::move(write)),
      size_(size),
      format_(format),
      frames_per_piece_(frames_per_piece),
      most_waiting_(static_cast<std::size_t>(threads) + 1) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

// Pieces not yet begun are dropped: after finish() there are none, and otherwise the file is
// being discarded.
VideoPieces::~VideoPieces() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        todo_.clear();
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool VideoPieces::add(const std::shared_ptr<const Image>& screen, std::uint64_t count) {
    if (!error_.empty()) return false;
    while (count > 0) {
        const std::uint64_t taken = std::min(count, frames_per_piece_ - current_->frames);
        if (current_->runs.empty() || current_->runs.back().first != screen)
            current_->runs.emplace_back(screen, 0);
        current_->runs.back().second += taken;
        current_->frames += taken;
        count -= taken;
        if (current_->frames == frames_per_piece_ || current_->runs.size() >= kMostPicturesInAPiece)
            hand_on();
    }
    return write_done(false);
}

void VideoPieces::hand_on() {
    if (current_->frames == 0) return;
    current_->first_frame = next_frame_;
    next_frame_ += static_cast<std::int64_t>(current_->frames);
    handed_on_.push_back(current_);
    {
        const std::lock_guard lock(mutex_);
        todo_.push_back(current_);
    }
    changed_.notify_all();
    current_ = std::make_shared<Piece>();
}

// Writes the packets of the pieces done, in order; waits while too many pieces wait, or for
// all of them.
bool VideoPieces::write_done(bool wait_for_all) {
    while (!handed_on_.empty() && error_.empty()) {
        Piece& first = *handed_on_.front();
        {
            std::unique_lock lock(mutex_);
            if (wait_for_all || handed_on_.size() > most_waiting_)
                changed_.wait(lock, [&] { return first.done; });
            else if (!first.done)
                return true;
        }
        if (!first.error.empty()) error_ = first.error;
        for (av::Packet& p : first.packets)
            if (error_.empty() && !write_(p.get())) error_ = "cannot write";
        handed_on_.pop_front();
    }
    return error_.empty();
}

bool VideoPieces::finish() {
    hand_on();
    return write_done(true);
}

void VideoPieces::work() {
    while (true) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
            if (todo_.empty()) return;
            piece = std::move(todo_.front());
            todo_.pop_front();
        }
        encode(*piece);
        {
            const std::lock_guard lock(mutex_);
            piece->done = true;
        }
        changed_.notify_all();
    }
}

void VideoPieces::encode(Piece& piece) const {
    const av::Codec codec = open_(piece.error);
    Pictures pictures;
    if (!codec) return;
    if (!pictures.open(size_, format_)) {
        piece.error = "cannot convert pictures for the encoder";
        return;
    }
    std::int64_t pts = piece.first_frame;
    auto drain = [&] {
        while (true) {
            av::Packet packet(av_packet_alloc());
            const int code =
                packet ? avcodec_receive_packet(codec.get(), packet.get()) : AVERROR(ENOMEM);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) {
                piece.error = "cannot encode: " + av::error_text(code);
                return false;
            }
            if (packet->duration == 0) packet->duration = 1;
            piece.packets.push_back(std::move(packet));
        }
    };
    for (const auto& [screen, count] : piece.runs) {
        const av::Frame picture = pictures.of(*screen);
        for (std::uint64_t i = 0; i < count; ++i) {
            const av::Frame frame(picture ? av_frame_clone(picture.get()) : nullptr);
            if (!frame) {
                piece.error = "out of memory";
                return;
            }
            frame->pts = pts++;
            const int code = avcodec_send_frame(codec.get(), frame.get());
            if (code < 0) {
                piece.error = "cannot encode: " + av::error_text(code);
                return;
            }
            if (!drain()) return;
        }
    }
    avcodec_send_frame(codec.get(), nullptr);
    drain();
}

}  // namespace render
