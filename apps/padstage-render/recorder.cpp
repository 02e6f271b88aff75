#include "apps/padstage-render/recorder.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "apps/padstage-render/encoders.h"
#include "apps/padstage-render/output_thread.h"

namespace render {

using pc::sim::kUnitsPerSecond;
using pc::sim::Time;

namespace {

// The sound is taken in stretches of at least this many frames, so that the synthesizer renders
// long ones; it comes out the same however it is taken.
constexpr std::uint64_t kSoundStretchFrames = 8192;

}  // namespace

std::uint64_t instants_before(Time t, FrameRate rate) {
    // n / rate < t / units  <=>  n < t * num / (units * den), worked out in parts so that
    // hours of time cannot overflow: whole seconds first, then what is left of them.
    const std::uint64_t common = std::gcd(rate.num, rate.den);
    const std::uint64_t num = rate.num / common, den = rate.den / common;
    const std::uint64_t whole = t / kUnitsPerSecond * num;
    const std::uint64_t rest = (whole % den) * kUnitsPerSecond + t % kUnitsPerSecond * num;
    const std::uint64_t unit = kUnitsPerSecond * den;
    return whole / den + (rest + unit - 1) / unit;
}

Recorder::Recorder(SoundSource sound, OutputThread* outputs, FrameRate fps,
                   std::vector<Snapshot> snapshots, FrameSize snapshot_size,
                   const Encoders* encoders)
    : sound_(std::move(sound)),
      outputs_(outputs),
      fps_(fps),
      snapshots_(std::move(snapshots)),
      snapshot_size_(snapshot_size),
      encoders_(encoders) {
    std::stable_sort(snapshots_.begin(), snapshots_.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.when < b.when; });
}

void Recorder::fail(const std::string& message) {
    std::fprintf(stderr, "padstage-render: %s\n", message.c_str());
    failed_ = true;
}

bool Recorder::failed() const {
    return failed_ || (outputs_ != nullptr && outputs_->failed());
}

// The state seen until `to` is the state at the start of the step: the sound and the pictures
// before `to` are made before the events at `to` take effect.
void Recorder::on_advance(Time, Time to) {
    take_sound(to, false);
    const std::uint64_t frames_due = instants_before(to, fps_) - frames_done_;
    frames_done_ += frames_due;
    if (outputs_ != nullptr && outputs_->wants_frames() && frames_due != 0)
        outputs_->add_frames(screen_.capture(), frames_due);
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
    std::vector<float> sound = sound_(until);
    if (!sound.empty()) outputs_->add_sound(std::move(sound));
}

void Recorder::take_snapshots(Time until, bool at_until_too) {
    while (!snapshots_.empty() && (snapshots_.front().when < until ||
                                   (at_until_too && snapshots_.front().when == until))) {
        std::string error;
        if (!encoders_->write_image(snapshots_.front().path,
                                    fit(*screen_.capture(), snapshot_size_), error))
            fail(error);
        snapshots_.erase(snapshots_.begin());
    }
}

bool Recorder::finish(Time end, bool keep) {
    take_sound(end, true);
    if (!keep) snapshots_.clear();
    for (const Snapshot& s : snapshots_) {
        char ended[48];
        std::snprintf(ended, sizeof ended, "the run ended at %.3f s", pc::sim::to_us(end) / 1e6);
        fail(ended + (", before the snapshot for " + s.path));
    }
    snapshots_.clear();
    if (outputs_ != nullptr)
        for (const std::string& message : outputs_->finish(keep)) fail(message);
    return !failed_;
}

}  // namespace render
