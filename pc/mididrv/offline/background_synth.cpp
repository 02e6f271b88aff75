/*
 * Runs an OfflineSynth on a worker thread. Calls become steps in a queue, which run carries out in
 * order, adding rendered sound to made_. The caller collects it with take, which tolerates a lag,
 * or render_until, which does not. One mutex guards the queue, the sound and the counters, and one
 * condition variable signals changes in both directions.
 */
#include "pc/mididrv/offline/background_synth.h"

#include <algorithm>
#include <utility>

namespace pc::mididrv {
namespace {

// How far the sound asked for may run ahead of the sound made.
constexpr Time kMostBehind = kMachineUnitsPerSecond;

}  // namespace

// thread_ is declared last, so the other members are ready before run touches them.
BackgroundSynth::BackgroundSynth(const std::string& soundfont, int sample_rate, int threads)
    : synth_(soundfont, sample_rate, threads), thread_([this] { run(); }) {}

BackgroundSynth::~BackgroundSynth() {
    {
        std::lock_guard lock(mutex_);
        // Steps still queued are dropped; the one in progress is finished before join returns.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundSynth::prepare(const SongUse& use) {
    push({Step::kPrepare, 0, {}, use});
}

void BackgroundSynth::silence(Time time) {
    push({Step::kSilence, time, {}, {}});
}

void BackgroundSynth::message(Time time, Message bytes) {
    // The bytes are copied, since the span may not outlive this call.
    push({Step::kMessage, time, {bytes.begin(), bytes.end()}, {}});
}

void BackgroundSynth::push(Step step) {
    {
        std::lock_guard lock(mutex_);
        if (step.kind == Step::kRender) {
            ++renders_asked_;
            asked_ = std::max(asked_, step.time);
        }
        steps_.push_back(std::move(step));
    }
    changed_.notify_all();
}

std::vector<float> BackgroundSynth::take(Time time) {
    push({Step::kRender, time, {}, {}});
    std::unique_lock lock(mutex_);
    // Asked for 5 seconds with 3.5 made, this waits until 4 are made, then returns what there is.
    changed_.wait(lock, [this] { return asked_ - done_ <= kMostBehind; });
    return std::exchange(made_, {});
}

std::vector<float> BackgroundSynth::render_until(Time time) {
    push({Step::kRender, time, {}, {}});
    std::unique_lock lock(mutex_);
    // Compares counts, not times: a request for a time already reached would otherwise look done
    // while steps before it still wait.
    changed_.wait(lock, [this] { return renders_done_ == renders_asked_; });
    return std::exchange(made_, {});
}

void BackgroundSynth::run() {
    while (true) {
        Step step;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !steps_.empty(); });
            if (stopping_) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        switch (step.kind) {
            case Step::kMessage:
                synth_.message(step.time, step.bytes);
                break;
            case Step::kSilence:
                synth_.silence(step.time);
                break;
            case Step::kPrepare:
                synth_.prepare(step.use);
                break;
            case Step::kRender: {
                // Rendered without the lock, so the machine can go on queuing steps meanwhile.
                std::vector<float> sound = synth_.render_until(step.time);
                std::lock_guard lock(mutex_);
                made_.insert(made_.end(), sound.begin(), sound.end());
                ++renders_done_;
                done_ = std::max(done_, step.time);
                changed_.notify_all();
                break;
            }
        }
    }
}

}  // namespace pc::mididrv
