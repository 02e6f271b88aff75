// FluidSynth rendering in lock-step with the simulated machine's time, for offline renders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/mididrv/fluid.h"

namespace pc::mididrv {

class OfflineSynth final : public FluidOutput {
  public:
    // Throws std::runtime_error when the soundfont cannot be loaded.
    OfflineSynth(const std::string& soundfont, int sample_rate);

    // The sound up to `time` (simulated machine units): every stereo frame (left, right
    // interleaved) made since the last call, the frames made before the bytes that arrived in
    // between included. A time before the last one renders nothing more.
    [[nodiscard]] std::vector<float> render_until(Time time);

    [[nodiscard]] int sample_rate() const { return sample_rate_; }
    // Frames rendered since the start.
    [[nodiscard]] std::uint64_t frames() const { return frames_; }

  protected:
    // Sound is made up to the message's time before the message takes effect.
    void message(Time time, Message bytes) override;

  private:
    void render_to(Time time);

    int sample_rate_;
    std::uint64_t frames_ = 0;
    std::vector<float> pending_;
};

}  // namespace pc::mididrv
