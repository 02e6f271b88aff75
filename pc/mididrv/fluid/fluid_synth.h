// A FluidSynth synthesizer with one General MIDI soundfont, channel 10 as drums, fed complete
// MIDI messages, for both machines: the host plays it on an audio device, the simulated PC
// renders it in machine time.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "pc/mididrv/output.h"

namespace pc::mididrv {

class FluidSynth {
  public:
    inline static constexpr int kSampleRate = 44100;

    // Throws std::runtime_error saying what failed (the soundfont could not be loaded).
    // `threads` is how many threads render the voices (FluidSynth's cpu cores), 1 to 256.
    FluidSynth(const std::string& soundfont, int sample_rate, int threads = 1);
    ~FluidSynth();
    FluidSynth(const FluidSynth&) = delete;
    FluidSynth& operator=(const FluidSynth&) = delete;

    void apply(Message message);
    // Keeps the song's sounds loaded; the others are loaded when first selected.
    void prepare(const SongUse& use);
    void silence();
    // Renders frames of interleaved stereo into `left_right` (its size is twice the frames).
    void render(std::span<float> left_right);

    // FluidSynth's own objects (pc/mididrv/fluid/native.h).
    struct Impl;
    [[nodiscard]] Impl& native() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// An output that hands every message to a FluidSynth.
class FluidOutput : public MessageOutput {
  public:
    FluidOutput(const std::string& soundfont, int sample_rate, int threads = 1)
        : synth_(soundfont, sample_rate, threads) {}
    void prepare(const SongUse& use) override { synth_.prepare(use); }
    void silence(Time) override { synth_.silence(); }

  protected:
    void message(Time, Message bytes) override { synth_.apply(bytes); }
    FluidSynth synth_;
};

}  // namespace pc::mididrv
