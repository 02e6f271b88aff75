// FluidSynth rendering in lock-step with machine time, for offline renders.
//
// Messages wait with their times until the sound is asked for, and the sound is then made in
// one stretch from message to message. How often the sound is taken therefore changes nothing
// in it, and the synthesizer gets long stretches to spread over its threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/mididrv/fluid/fluid_synth.h"

namespace pc::mididrv {

class OfflineSynth final : public FluidOutput {
  public:
    // Throws std::runtime_error when the soundfont cannot be loaded. `threads` render the
    // voices (1 to 256); the sound is the same for any number of them.
    OfflineSynth(const std::string& soundfont, int sample_rate, int threads = 1);

    // The sound up to `time` (machine time): every stereo frame (left, right
    // interleaved) since the last call, the messages received before the call taking effect
    // where they fell. A time before the last one renders nothing more.
    [[nodiscard]] std::vector<float> render_until(Time time);

    [[nodiscard]] int sample_rate() const { return sample_rate_; }
    // Frames rendered since the start.
    [[nodiscard]] std::uint64_t frames() const { return frames_; }

    // Takes effect at its time, as a message would.
    void silence(Time time) override;
    // A complete message, as the driver's parser hands it on: sound is made up to the
    // message's time before the message takes effect.
    void message(Time time, Message bytes) override;

  private:
    // A message, or a silence when it has no bytes, waiting for the sound to reach its frame.
    struct Waiting {
        std::uint64_t frame;
        std::size_t first_byte;
        std::size_t size;
    };

    void wait(Time time, Message bytes);
    [[nodiscard]] std::uint64_t reached() const;
    void render_to(std::uint64_t frame);

    int sample_rate_;
    std::uint64_t frames_ = 0;
    std::vector<Waiting> waiting_;
    std::vector<std::uint8_t> waiting_bytes_;
    std::vector<float> pending_;
};

}  // namespace pc::mididrv
