// A recording of the user's own as the run's sound instead of the synthesizer's: its start falls
// on the song's start (the moment the first pass begins) moved by an offset, with silence
// wherever it has no sound, so that it lasts exactly as long as the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pc/sim/machine.h"
#include "render/run/encoders.h"

namespace render {

class RecordedSound {
  public:
    // `offset_seconds` later than the song's start (earlier when negative).
    RecordedSound(std::unique_ptr<SoundReader> reader, double offset_seconds);

    // The song's first pass began; later passes do not move the recording.
    void song_started(pc::sim::Time when);
    // The run ends without a song having begun: the recording starts at the run's start.
    void settle();
    // The sound from where the last call ended up to `until`; nothing while it is not yet
    // known where the recording starts.
    [[nodiscard]] std::vector<float> until(pc::sim::Time until);

  private:
    void read_into(float* out, std::uint64_t frames);

    std::unique_ptr<SoundReader> reader_;
    double offset_seconds_;
    std::optional<std::int64_t> first_frame_;  // of the run, where the recording's first falls
    std::uint64_t made_ = 0;                   // frames handed on
    std::uint64_t read_ = 0;                   // frames of the recording read
    bool ended_ = false;                       // the recording has no more
};

}  // namespace render
