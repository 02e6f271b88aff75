#include "apps/padstage-render/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "apps/padstage-render/encoder.h"
#include "apps/padstage-render/wav_writer.h"

namespace render {

using pc::sim::kUnitsPerSecond;
using pc::sim::Time;

std::uint64_t instants_before(Time t, std::uint64_t rate) {
    return t / kUnitsPerSecond * rate +
           (t % kUnitsPerSecond * rate + kUnitsPerSecond - 1) / kUnitsPerSecond;
}

Recorder::Recorder(SoundSource sound, Encoder* video, WavWriter* wav,
                   std::vector<Snapshot> snapshots, FrameSize snapshot_size)
    : sound_(std::move(sound)),
      video_(video),
      wav_(wav),
      snapshots_(std::move(snapshots)),
      snapshot_size_(snapshot_size),
      video_ok_(video != nullptr) {
    std::stable_sort(snapshots_.begin(), snapshots_.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.when < b.when; });
}

void Recorder::fail(const std::string& message) {
    std::fprintf(stderr, "padstage-render: %s\n", message.c_str());
    failed_ = true;
}

void Recorder::fail_video() {
    fail(video_->error());
    video_ok_ = false;
}

// The state seen until `to` is the state at the start of the step: the sound and the pictures
// before `to` are made before the events at `to` take effect.
void Recorder::on_advance(Time, Time to) {
    if (sound_) take_sound(to);
    const std::uint64_t frames_due = instants_before(to, kFrameRate) - frames_done_;
    frames_done_ += frames_due;
    const bool video_due = video_ok_ && frames_due != 0;
    const bool snapshot_due = !snapshots_.empty() && snapshots_.front().when < to;
    if (!video_due && !snapshot_due) return;
    const Image& screen = screen_.capture();
    for (std::uint64_t i = 0; i < frames_due && video_ok_; ++i) {
        if (!video_->write_video(screen.rgb)) fail_video();
    }
    while (!snapshots_.empty() && snapshots_.front().when < to) {
        write_snapshot(snapshots_.front(), screen);
        snapshots_.erase(snapshots_.begin());
    }
}

void Recorder::take_sound(Time until) {
    const std::vector<float> sound = sound_(until);
    if (sound.empty()) return;
    samples_.resize(sound.size());
    std::transform(sound.begin(), sound.end(), samples_.begin(), [](float v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
    if (video_ok_ && !video_->write_audio(samples_)) fail_video();
    if (wav_ != nullptr) wav_->write(samples_);
}

void Recorder::write_snapshot(const Snapshot& snapshot, const Image& screen) {
    const Image picture =
        snapshot_size_.width == screen.width && snapshot_size_.height == screen.height
            ? screen
            : resize(screen, snapshot_size_.width, snapshot_size_.height);
    if (!write_png(snapshot.path, picture))
        fail("cannot write " + snapshot.path + ": " + std::strerror(errno));
}

bool Recorder::finish(Time end) {
    for (const Snapshot& s : snapshots_) {
        char ended[48];
        std::snprintf(ended, sizeof ended, "the run ended at %.3f s", pc::sim::to_us(end) / 1e6);
        fail(ended + (", before the snapshot for " + s.path));
    }
    snapshots_.clear();
    if (video_ok_) {
        // The screen as the run left it, so that the video lasts to the end.
        if (!video_->write_video(screen_.capture().rgb) || !video_->finish()) fail(video_->error());
    }
    if (wav_ != nullptr && !wav_->close()) fail("cannot write the WAV file: " + wav_->error());
    return !failed_;
}

}  // namespace render
