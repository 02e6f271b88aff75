#include "render/encoders/sound_pieces.h"

#include <algorithm>
#include <memory>

namespace render {
namespace {

// Frames encoded before a piece, so that the encoder's choices have settled to what they would
// be there, and after it, so that its last frames are chosen with the sound that follows.
constexpr std::size_t kLeadIn = 8;
constexpr std::size_t kRunOut = 4;
// A piece ends at the quietest of its last frames: two encoders may still choose different
// window shapes where the sound changes suddenly, and a join where those differ is heard in
// proportion to the sound there.
constexpr std::size_t kJoinSearch = 64;

// The energy of a frame of planar float sound.
double energy(const AVFrame& frame) {
    double sum = 0;
    if (frame.format != AV_SAMPLE_FMT_FLTP) return sum;
    for (int ch = 0; ch < frame.ch_layout.nb_channels; ++ch) {
        const auto* s = reinterpret_cast<const float*>(frame.extended_data[ch]);
        for (int i = 0; i < frame.nb_samples; ++i) sum += double{s[i]} * s[i];
    }
    return sum;
}

}  // namespace

SoundPieces::SoundPieces(EncoderJobs::OpenEncoder open, EncoderJobs::WritePacket write,
                         int frames_per_piece, int threads)
    : open_(std::move(open)),
      frames_per_piece_(static_cast<std::size_t>(std::max(1, frames_per_piece))),
      jobs_(std::move(write), threads, nullptr) {}

bool SoundPieces::add(av::Frame frame) {
    if (!error().empty()) return false;
    frames_.push_back(std::move(frame));
    if (frames_.size() - own_ < frames_per_piece_ + kRunOut) return true;
    return hand_on(false);
}

// Where the piece gathered ends: the frame that begins the quietest three among its last ones.
std::size_t SoundPieces::join() const {
    const std::size_t last = own_ + frames_per_piece_;
    const std::size_t first = std::max(own_ + 1, last - std::min(last, kJoinSearch));
    std::size_t best = last;
    double quietest = -1;
    for (std::size_t at = first; at <= last; ++at) {
        const double e = energy(*frames_[at - 1]) + energy(*frames_[at]) + energy(*frames_[at + 1]);
        if (quietest < 0 || e < quietest) quietest = e, best = at;
    }
    return best;
}

bool SoundPieces::hand_on(bool last) {
    auto piece = std::make_shared<Piece>();
    for (const av::Frame& f : frames_) {
        piece->frames.emplace_back(av_frame_clone(f.get()));
        if (!piece->frames.back())
            return jobs_.add([](std::vector<av::Packet>&) { return std::string("out of memory"); });
    }
    if (!first_) piece->first_kept = frames_[own_]->pts;
    first_ = false;
    if (!last) {
        // The next piece begins where this one's own frames end, with its lead-in before.
        const std::size_t next = join();
        piece->end_kept = frames_[next]->pts;
        const std::size_t lead_in = next - std::min(next, kLeadIn);
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(lead_in));
        own_ = next - lead_in;
    }
    return jobs_.add([this, piece = std::shared_ptr<const Piece>(std::move(piece))](
                         std::vector<av::Packet>& packets) { return encode(*piece, packets); });
}

bool SoundPieces::finish() {
    const bool handed = frames_.size() == own_ || hand_on(true);
    frames_.clear();
    return jobs_.finish() && handed;
}

std::string SoundPieces::encode(const Piece& piece, std::vector<av::Packet>& packets) const {
    std::string error;
    const av::Codec codec = open_(error);
    if (!codec) return error;
    std::vector<av::Packet> made;
    for (const av::Frame& frame : piece.frames)
        if (!av::encode(*codec, frame.get(), made, error)) return error;
    if (!av::encode(*codec, nullptr, made, error)) return error;
    for (av::Packet& p : made)
        if (p->pts >= piece.first_kept && p->pts < piece.end_kept) packets.push_back(std::move(p));
    return error;
}

}  // namespace render
