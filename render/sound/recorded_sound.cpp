/*
 * Places a recording on the run's timeline and hands it on piece by piece. song_started() or
 * settle() fixes first_frame_, once; until then until() returns nothing and leaves made_ at 0, so
 * the first call afterwards delivers everything from the run's start.
 */
#include "render/sound/recorded_sound.h"

#include <algorithm>
#include <cmath>

#include "render/run/recorder.h"

namespace render {

RecordedSound::RecordedSound(std::unique_ptr<SoundReader> reader, double offset_seconds)
    : reader_(std::move(reader)), offset_seconds_(offset_seconds) {}

void RecordedSound::song_started(pc::sim::Time when) {
    if (first_frame_) return;
    const double at = pc::sim::to_us(when) / 1e6 + offset_seconds_;
    first_frame_ = std::llround(at * kSampleRate);
}

void RecordedSound::settle() {
    if (!first_frame_) first_frame_ = std::llround(offset_seconds_ * kSampleRate);
}

// Frames of the recording; silence once it has ended.
void RecordedSound::read_into(float* out, std::uint64_t frames) {
    std::uint64_t done = 0;
    while (done < frames && !ended_) {
        const std::size_t got = reader_->read(out + 2 * done, frames - done);
        if (got == 0) ended_ = true;
        done += got;
        read_ += got;
    }
    std::fill(out + 2 * done, out + 2 * frames, 0.0f);
}

std::vector<float> RecordedSound::until(pc::sim::Time until) {
    if (!first_frame_) return {};
    const std::uint64_t due = instants_before(until, {kSampleRate, 1});
    if (due <= made_) return {};
    std::vector<float> sound(2 * (due - made_), 0.0f);
    // The part of the recording before the run's start is left out.
    const std::uint64_t skip = *first_frame_ < 0 ? static_cast<std::uint64_t>(-*first_frame_) : 0;
    std::vector<float> skipped(2 * 4096);
    while (read_ < skip && !ended_)
        read_into(skipped.data(), std::min<std::uint64_t>(4096, skip - read_));
    const std::uint64_t first =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, *first_frame_));
    const std::uint64_t from = std::max(made_, first);
    // With made_ 0, first 300 and due 1000, 300 frames stay silent and 700 are read behind them,
    // at sample 600 of the interleaved stereo.
    if (from < due) read_into(sound.data() + 2 * (from - made_), due - from);
    made_ = due;
    return sound;
}

}  // namespace render
