// Records what a person would have seen and heard: frames at a constant rate, snapshots at
// chosen times and the sound, all in step with the machine's virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "render/run/frame.h"
#include "render/run/options.h"
#include "render/run/output_thread.h"

namespace render {

class Encoders;

// The sound made since the last call and up to a time, as interleaved stereo samples: all of
// it with `all`, else what is ready (the synthesizer makes it on a thread of its own).
using SoundSource = std::function<std::vector<float>(pc::sim::Time until, bool all)>;

class Recorder final : public pc::sim::Observer {
  public:
    // The outputs may be absent (null), as may the sound when no output wants it, and the
    // encoders when there are no snapshots. With `alpha` the pictures are transparent outside
    // the pads.
    Recorder(SoundSource sound, OutputThread* outputs, FrameRate fps,
             std::vector<Snapshot> snapshots, FrameSize snapshot_size, const Encoders* encoders,
             bool alpha = false);

    void on_advance(pc::sim::Time from, pc::sim::Time to) override;
    // A snapshot at the very time of a key shows the screen before the key takes effect.
    void on_key(pc::sim::Time when) override;

    // After the program's exit at `exit`: the sound rings out and the pictures hold the last one
    // the program showed in graphics mode, for `fixed`, or without it until the sound has stayed
    // below -90 dBFS for 100 ms (at most 10 s; nothing when no sound is made). `go_on` is asked
    // between stretches of it, and false ends the tail there. Returns when the outputs end.
    pc::sim::Time ring_out(pc::sim::Time exit, std::optional<pc::sim::Time> fixed,
                           const std::function<bool()>& go_on);

    // True once an output has failed (with a message printed): the run should end.
    [[nodiscard]] bool failed() const;
    // Called once, when the run ends at `end`; false when an output failed (with a message).
    // Without `keep` (nothing was played) the outputs are removed. While the outputs are being
    // completed, `waiting` is called as OutputThread::finish() calls it.
    bool finish(pc::sim::Time end, bool keep = true, const OutputThread::Waiting& waiting = {});

  private:
    void take_sound(pc::sim::Time until, bool all);
    void take_snapshots(pc::sim::Time until, bool at_until_too);
    // Every snapshot still to take is reported as missed: the program ended at `end`.
    void miss_snapshots(pc::sim::Time end);
    // The frames that fall due before `until` since the last call.
    std::uint64_t frames_due(pc::sim::Time until);
    [[nodiscard]] bool wants_frames() const;
    void fail(const std::string& message);

    SoundSource sound_;
    OutputThread* outputs_;
    FrameRate fps_;
    std::vector<Snapshot> snapshots_;  // those still to take, in time order
    FrameSize snapshot_size_;
    const Encoders* encoders_;
    ScreenCapture screen_;
    std::uint64_t sound_frames_ = 0;  // due so far
    std::uint64_t sound_made_ = 0;    // frames handed to the outputs
    std::uint64_t frames_done_ = 0;
    bool failed_ = false;
};

}  // namespace render
