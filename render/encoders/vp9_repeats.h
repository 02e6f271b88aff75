// VP9 pictures shown again: a one-byte frame that shows a reference slot (show_existing_frame),
// the slot that the last picture shown was stored in. It changes nothing the encoder's later
// frames rely on.
#pragma once

#include <cstdint>

#include "render/encoders/repeats.h"

namespace render {

class Vp9Repeats final : public Repeats {
  public:
    bool take(AVPacket& packet) override;
    [[nodiscard]] av::Packet again() override;

  private:
    std::uint8_t slots_ = 0;  // those that hold the picture last shown
    std::uint32_t profile_ = 0;
};

}  // namespace render
