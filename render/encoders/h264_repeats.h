// H.264 pictures shown again: a P slice whose macroblocks are all skipped copies the last
// reference picture exactly (each skipped macroblock's motion is predicted as none). The
// encoder does not know of these pictures, so the frame numbers in its later slices are
// rewritten to count them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "render/encoders/repeats.h"

namespace render {

class H264Repeats final : public Repeats {
  public:
    // From the stream headers (SPS and PPS, in start-code form); null unless they are of the
    // kind the skipped slices are written for: CAVLC, frames only, picture order from the frame
    // number, one reference frame, no weighted prediction, one slice group, no scaling lists.
    static std::unique_ptr<H264Repeats> from(std::span<const std::uint8_t> headers);

    bool take(AVPacket& packet) override;
    [[nodiscard]] av::Packet again() override;

  private:
    H264Repeats() = default;
    bool read_sps(std::span<const std::uint8_t> rbsp);
    bool read_pps(std::span<const std::uint8_t> rbsp);
    [[nodiscard]] std::uint32_t next_frame_num() const { return (last_reference_ + 1) % frames_; }

    // From the headers.
    std::uint32_t frames_ = 0;  // MaxFrameNum
    int frame_num_bits_ = 0;
    std::uint32_t macroblocks_ = 0;
    std::uint32_t pps_id_ = 0;
    bool more_references_by_default_ = false;
    bool deblocking_control_ = false;
    // The pictures so far.
    std::uint32_t last_reference_ = 0;  // its frame number
    bool last_is_reference_ = false;
};

}  // namespace render
