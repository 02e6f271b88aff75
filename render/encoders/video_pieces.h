// Video encoded in independent pieces on several threads at once. Each piece of a few seconds
// is encoded from its first frame, a key frame, by an encoder of its own, so that the pieces
// need nothing from each other; their packets are handed on in order, as one encoder's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/encoders/av.h"
#include "render/encoders/encoder_jobs.h"
#include "render/encoders/repeats.h"
#include "render/run/frame.h"

namespace render {

class VideoPieces {
  public:
    VideoPieces(EncoderJobs::OpenEncoder open, EncoderJobs::WritePacket write, FrameSize size,
                AVPixelFormat format, std::uint64_t frames_per_piece, int threads,
                EncoderJobs::CutShort cut_short);

    // `count` frames showing `screen`; false once encoding or writing has failed.
    bool add(const std::shared_ptr<const Image>& screen, std::uint64_t count);
    // Encodes what is left and writes every packet (when cut short, those of the pieces done).
    bool finish();
    [[nodiscard]] const std::string& error() const { return jobs_.error(); }

  private:
    struct Piece {
        std::vector<std::pair<std::shared_ptr<const Image>, std::uint64_t>> runs;
        std::int64_t first_frame = 0;
        std::uint64_t frames = 0;
    };
    bool hand_on();
    [[nodiscard]] std::string encode(const Piece& piece, std::vector<av::Packet>& packets) const;
    static std::string send(AVCodecContext& codec, const AVFrame* frame, Repeats* repeats,
                            std::vector<av::Packet>& packets);

    EncoderJobs::OpenEncoder open_;
    FrameSize size_;
    AVPixelFormat format_;
    std::uint64_t frames_per_piece_;
    EncoderJobs::CutShort cut_short_;
    std::shared_ptr<Piece> current_ = std::make_shared<Piece>();
    std::int64_t next_frame_ = 0;
    EncoderJobs jobs_;  // last, so that its threads end first
};

}  // namespace render
