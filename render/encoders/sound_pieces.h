// Sound encoded in independent pieces on several threads at once, for an encoder whose packets
// depend only on the sound near them (AAC). Each piece's encoder begins a few frames before the
// piece and goes on a few frames past it, so that at a join the packets on both sides are made
// as one encoder going through would make them; only the packets of the piece's own time are
// kept, and they are written in order, as one encoder's.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/encoders/av.h"
#include "render/encoders/encoder_jobs.h"

namespace render {

class SoundPieces {
  public:
    SoundPieces(EncoderJobs::OpenEncoder open, EncoderJobs::WritePacket write, int frames_per_piece,
                int threads);

    // The next frame of the encoder's size, with its timestamp (only the last may be shorter);
    // false once encoding or writing has failed.
    bool add(av::Frame frame);
    // Encodes what is left and writes every packet.
    bool finish();
    [[nodiscard]] const std::string& error() const { return jobs_.error(); }

  private:
    struct Piece {
        std::vector<av::Frame> frames;  // with those before and after the piece's own
        std::int64_t first_kept = std::numeric_limits<std::int64_t>::min();  // packet times
        std::int64_t end_kept = std::numeric_limits<std::int64_t>::max();
    };
    [[nodiscard]] std::size_t join() const;
    bool hand_on(bool last);
    [[nodiscard]] std::string encode(const Piece& piece, std::vector<av::Packet>& packets) const;

    EncoderJobs::OpenEncoder open_;
    std::size_t frames_per_piece_;
    std::vector<av::Frame> frames_;  // of the piece being gathered, from its lead-in on
    std::size_t own_ = 0;            // where its own frames begin
    bool first_ = true;
    EncoderJobs jobs_;  // last, so that its threads end first
};

}  // namespace render
