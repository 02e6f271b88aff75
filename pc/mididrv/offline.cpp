/*
 * Renders FluidSynth's sound in step with simulated time. Each message first brings the sound up
 * to its own time, and render_until hands over what has gathered in pending_.
 */
#include "pc/mididrv/offline.h"

#include <utility>

#include "pc/sim/machine.h"

namespace pc::mididrv {
namespace {

// The frame that is sounding at a time; split so that hours of time cannot overflow.
std::uint64_t frame_at(Time time, int sample_rate) {
    const std::uint64_t rate = static_cast<std::uint64_t>(sample_rate);
    // Whole seconds and the rest are converted apart: at 48000 Hz, 2.5 seconds give 96000 + 24000
    // = frame 120000.
    return time / sim::kUnitsPerSecond * rate +
           time % sim::kUnitsPerSecond * rate / sim::kUnitsPerSecond;
}

}  // namespace

OfflineSynth::OfflineSynth(const std::string& soundfont, int sample_rate)
    : FluidOutput(soundfont, sample_rate), sample_rate_(sample_rate) {}

std::vector<float> OfflineSynth::render_until(Time time) {
    render_to(time);
    return std::exchange(pending_, {});
}

void OfflineSynth::message(Time time, Message bytes) {
    render_to(time);
    FluidOutput::message(time, bytes);
}

void OfflineSynth::render_to(Time time) {
    const std::uint64_t target = frame_at(time, sample_rate_);
    // Also keeps the unsigned subtraction below from wrapping when the time lies in the past.
    if (target <= frames_) return;
    const std::size_t start = pending_.size();
    // Two floats a frame, left and right.
    pending_.resize(start + 2 * (target - frames_));
    synth_.render(std::span<float>(pending_).subspan(start));
    frames_ = target;
}

}  // namespace pc::mididrv
