#include "render/run/recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "pc/console.h"
#include "render/run/encoders.h"
#include "render/run/output_thread.h"
#include "render/run/stop_signals.h"

namespace render {

using pc::sim::kUnitsPerSecond;
using pc::sim::Time;

namespace {

// The sound is taken in stretches of at least this many frames, so that the synthesizer renders
// long ones; it comes out the same however it is taken.
constexpr std::uint64_t kSoundStretchFrames = 8192;

// The sound after the program's exit is made in stretches of this long.
constexpr Time kTailStretch = kUnitsPerSecond / 4;
constexpr Time kLongestTail = 10 * kUnitsPerSecond;
// It has died away once every sample has stayed below -90 dBFS for 100 ms.
constexpr float kQuietDecibels = -90.0f;
const float kQuiet = std::pow(10.0f, kQuietDecibels / 20.0f);
constexpr std::uint64_t kQuietFrames = kSampleRate / 10;

// The earliest time up to which the synthesizer makes `frames` frames of sound.
Time time_of_frame(std::uint64_t frames) {
    const std::uint64_t rate = kSampleRate;
    return frames / rate * kUnitsPerSecond + (frames % rate * kUnitsPerSecond + rate - 1) / rate;
}

// Watches the sound for the moment it has died away.
class QuietWatch {
  public:
    // How many frames of `left_right` to keep once the sound has died away in them (the last
    // of the quiet stretch), or nothing while it has not.
    [[nodiscard]] std::optional<std::size_t> quiet_after(std::span<const float> left_right) {
        for (std::size_t frame = 0; 2 * frame + 1 < left_right.size(); ++frame) {
            const bool loud = std::abs(left_right[2 * frame]) >= kQuiet ||
                              std::abs(left_right[2 * frame + 1]) >= kQuiet;
            quiet_frames_ = loud ? 0 : quiet_frames_ + 1;
            if (quiet_frames_ == kQuietFrames) return frame + 1;
        }
        return std::nullopt;
    }

  private:
    std::uint64_t quiet_frames_ = 0;
};

}  // namespace

Recorder::Recorder(SoundSource sound, OutputThread* outputs, FrameRate fps,
                   std::vector<Snapshot> snapshots, FrameSize snapshot_size,
                   const Encoders* encoders, bool alpha)
    : sound_(std::move(sound)),
      outputs_(outputs),
      fps_(fps),
      snapshots_(std::move(snapshots)),
      snapshot_size_(snapshot_size),
      encoders_(encoders),
      screen_(alpha) {
    std::stable_sort(snapshots_.begin(), snapshots_.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.when < b.when; });
}

void Recorder::fail(const std::string& message) {
    std::fprintf(stderr, "padstage-render: %s\n", pc::shown_text(message).c_str());
    failed_ = true;
}

bool Recorder::failed() const {
    return failed_ || (outputs_ != nullptr && outputs_->failed());
}

// The state seen until `to` is the state at the start of the step: the sound and the pictures
// before `to` are made before the events at `to` take effect.
void Recorder::on_advance(Time, Time to) {
    take_sound(to, false);
    const std::uint64_t due = frames_due(to);
    if (due != 0 && wants_frames()) outputs_->add_frames(screen_.capture(), due);
    take_snapshots(to, false);
}

void Recorder::on_key(Time when) {
    take_snapshots(when, true);
}

void Recorder::take_sound(Time until, bool all) {
    if (!sound_ || outputs_ == nullptr) return;
    const std::uint64_t due = instants_before(until, {kSampleRate, 1});
    if (due - sound_frames_ < kSoundStretchFrames && !all) return;
    sound_frames_ = due;
    std::vector<float> sound = sound_(until, all);
    sound_made_ += sound.size() / 2;
    if (!sound.empty()) outputs_->add_sound(std::move(sound));
}

std::uint64_t Recorder::frames_due(Time until) {
    const std::uint64_t due = instants_before(until, fps_) - frames_done_;
    frames_done_ += due;
    return due;
}

bool Recorder::wants_frames() const {
    return outputs_ != nullptr && outputs_->wants_frames();
}

Time Recorder::ring_out(Time exit, std::optional<Time> fixed, const std::function<bool()>& go_on) {
    take_sound(exit, true);
    miss_snapshots(exit);
    const bool sound = sound_ && outputs_ != nullptr;
    if (!fixed && !sound) return exit;
    const std::shared_ptr<const Image> held = screen_.last_graphics();
    Time last = exit + fixed.value_or(kLongestTail);
    QuietWatch watch;
    Time at = exit;
    while (at < last && !failed() && go_on()) {
        Time to = std::min(last, at + kTailStretch);
        if (sound) {
            std::vector<float> samples = sound_(to, true);
            const std::optional<std::size_t> quiet =
                fixed ? std::nullopt : watch.quiet_after(samples);
            if (quiet) {
                samples.resize(2 * *quiet);
                to = last = time_of_frame(sound_made_ + *quiet);
            }
            sound_made_ += samples.size() / 2;
            if (!samples.empty()) outputs_->add_sound(std::move(samples));
        }
        const std::uint64_t due = frames_due(to);
        if (due != 0 && wants_frames()) outputs_->add_frames(held, due);
        at = to;
    }
    return at;
}

void Recorder::take_snapshots(Time until, bool at_until_too) {
    while (!snapshots_.empty() && (snapshots_.front().when < until ||
                                   (at_until_too && snapshots_.front().when == until))) {
        std::string error;
        if (!encoders_->write_image(snapshots_.front().path,
                                    fit(*screen_.capture(), snapshot_size_), error,
                                    [] { return !stop_waited_out(); }))
            fail(error);
        snapshots_.erase(snapshots_.begin());
    }
}

void Recorder::miss_snapshots(Time end) {
    for (const Snapshot& s : snapshots_) {
        char ended[48];
        std::snprintf(ended, sizeof ended, "the run ended at %.3f s", pc::sim::to_us(end) / 1e6);
        fail(ended + (", before the snapshot for " + s.path));
    }
    snapshots_.clear();
}

bool Recorder::finish(Time end, bool keep, const OutputThread::Waiting& waiting) {
    take_sound(end, true);
    if (!keep) snapshots_.clear();
    miss_snapshots(end);
    if (outputs_ != nullptr) {
        for (const std::string& message : outputs_->finish(keep, waiting)) fail(message);
        for (const std::string& note : outputs_->notes())
            std::fprintf(stderr, "padstage-render: %s\n", pc::shown_text(note).c_str());
    }
    return !failed_;
}

}  // namespace render
