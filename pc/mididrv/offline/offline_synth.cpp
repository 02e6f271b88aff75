#include "pc/mididrv/offline/offline_synth.h"

#include <algorithm>
#include <utility>

#include "pc/core/machine.h"

namespace pc::mididrv {
namespace {

// The frame that is sounding at a time; split so that hours of time cannot overflow.
std::uint64_t frame_at(Time time, int sample_rate) {
    const std::uint64_t rate = static_cast<std::uint64_t>(sample_rate);
    return time / kMachineUnitsPerSecond * rate +
           time % kMachineUnitsPerSecond * rate / kMachineUnitsPerSecond;
}

}  // namespace

OfflineSynth::OfflineSynth(const std::string& soundfont, int sample_rate, int threads)
    : FluidOutput(soundfont, sample_rate, threads), sample_rate_(sample_rate) {}

std::vector<float> OfflineSynth::render_until(Time time) {
    const std::uint64_t target = frame_at(time, sample_rate_);
    std::size_t done = 0;
    for (; done < waiting_.size() && waiting_[done].frame <= target; ++done) {
        const Waiting& w = waiting_[done];
        render_to(w.frame);
        if (w.size == 0)
            FluidOutput::silence(0);
        else
            FluidOutput::message(0, Message(waiting_bytes_).subspan(w.first_byte, w.size));
    }
    render_to(target);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(done));
    if (waiting_.empty()) waiting_bytes_.clear();
    return std::exchange(pending_, {});
}

void OfflineSynth::silence(Time time) {
    wait(time, {});
}

void OfflineSynth::message(Time time, Message bytes) {
    wait(time, bytes);
}

// What arrives late takes effect where the sound has got to.
void OfflineSynth::wait(Time time, Message bytes) {
    const std::uint64_t frame = std::max(frame_at(time, sample_rate_), reached());
    waiting_.push_back({frame, waiting_bytes_.size(), bytes.size()});
    waiting_bytes_.insert(waiting_bytes_.end(), bytes.begin(), bytes.end());
}

// Where the sound will be when everything received so far has taken effect.
std::uint64_t OfflineSynth::reached() const {
    return waiting_.empty() ? frames_ : std::max(frames_, waiting_.back().frame);
}

void OfflineSynth::render_to(std::uint64_t frame) {
    if (frame <= frames_) return;
    const std::size_t start = pending_.size();
    pending_.resize(start + 2 * (frame - frames_));
    synth_.render(std::span<float>(pending_).subspan(start));
    frames_ = frame;
}

}  // namespace pc::mididrv
