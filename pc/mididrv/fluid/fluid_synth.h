// A FluidSynth synthesizer with one General MIDI soundfont, channel 10 as drums, fed complete
// MIDI messages; and the outputs built on it.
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
    // Plays on the default audio device from now on; false (with the reason) when none opens.
    bool start_audio(std::string& reason);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An output that hands every message to a FluidSynth.
class FluidOutput : public MessageOutput {
  public:
    FluidOutput(const std::string& soundfont, int sample_rate, int threads = 1)
        : synth_(soundfont, sample_rate, threads) {}
    void prepare(const SongUse& use) override { synth_.prepare(use); }
    void silence(Time) override { synth_.silence(); }
    bool start_audio(std::string& reason) { return synth_.start_audio(reason); }

  protected:
    void message(Time, Message bytes) override { synth_.apply(bytes); }
    FluidSynth synth_;
};

}  // namespace pc::mididrv
