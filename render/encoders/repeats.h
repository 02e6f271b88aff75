// Frames that show the last picture once more, written as packets without the encoder's work:
// most frames of a video repeat the screen before them, and an encoder spends nearly as long on
// such a frame as on any other.
#pragma once

#include <memory>

#include "render/encoders/av.h"

namespace render {

class Repeats {
  public:
    virtual ~Repeats() = default;
    // Takes each of the encoder's packets in order, between the repeats, and rewrites it where
    // the repeats before it require; false when it cannot be.
    virtual bool take(AVPacket& packet) = 0;
    // A packet that shows the picture of the last packet taken again; null when there is none.
    [[nodiscard]] virtual av::Packet again() = 0;
};

// For an opened encoder whose stream has such packets (every frame a key frame, H.264 as the
// encoder here is set up, VP9 without transparency); null for the others, whose every frame is
// encoded.
[[nodiscard]] std::unique_ptr<Repeats> repeats_for(const AVCodecContext& codec);

}  // namespace render
