// Records what a person would have seen and heard: video frames at 70 a second, snapshots at
// chosen times and the sound, all in step with the machine's virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/padstage-render/frame.h"
#include "apps/padstage-render/options.h"
#include "pc/sim/machine.h"

namespace render {

class Encoder;
class WavWriter;

inline constexpr int kFrameRate = 70;
inline constexpr int kSampleRate = 44100;

// How many of the instants n / rate seconds (n = 0, 1, ...) fall before `t`.
[[nodiscard]] std::uint64_t instants_before(pc::sim::Time t, std::uint64_t rate);

// The sound made since the last call and up to a time, as interleaved stereo samples.
using SoundSource = std::function<std::vector<float>(pc::sim::Time until)>;

class Recorder final : public pc::sim::Observer {
  public:
    // Any of the outputs may be absent (null or empty).
    Recorder(SoundSource sound, Encoder* video, WavWriter* wav, std::vector<Snapshot> snapshots,
             FrameSize snapshot_size);

    void on_advance(pc::sim::Time from, pc::sim::Time to) override;

    // Called once the run has ended; false when an output failed (with a message printed).
    bool finish(pc::sim::Time end);

  private:
    void take_sound(pc::sim::Time until);
    void write_snapshot(const Snapshot& snapshot, const Image& screen);
    void fail(const std::string& message);
    void fail_video();

    SoundSource sound_;
    Encoder* video_;
    WavWriter* wav_;
    std::vector<Snapshot> snapshots_;  // those still to take, in time order
    FrameSize snapshot_size_;
    ScreenCapture screen_;
    std::vector<std::int16_t> samples_;
    std::uint64_t frames_done_ = 0;
    bool video_ok_;
    bool failed_ = false;
};

}  // namespace render
