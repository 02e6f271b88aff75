// The offline synthesizer on a thread of its own: the machine hands it the messages and asks
// for the sound up to a time without waiting for it, so that emulating, drawing and encoding
// go on while the sound is made. It is the sound OfflineSynth makes: the same calls, in the
// same order, only on another thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/mididrv/offline/offline_synth.h"

namespace pc::mididrv {

class BackgroundSynth final : public MessageOutput {
  public:
    // Throws std::runtime_error when the soundfont cannot be loaded; `threads` as for
    // OfflineSynth.
    BackgroundSynth(const std::string& soundfont, int sample_rate, int threads);
    ~BackgroundSynth() override;
    BackgroundSynth(const BackgroundSynth&) = delete;
    BackgroundSynth& operator=(const BackgroundSynth&) = delete;

    void prepare(const SongUse& use) override;
    void silence(Time time) override;

    // The sound made so far of what has been asked for, none of it past `time`, which is asked
    // for next; every message received before the call takes effect where it fell. Waits only
    // while the synthesizer is more than a second behind, so that what is asked for at the
    // end (a run stopped by a signal, too) is soon made.
    [[nodiscard]] std::vector<float> take(Time time);
    // All the sound up to `time` not taken yet: waits for it.
    [[nodiscard]] std::vector<float> render_until(Time time);

  protected:
    void message(Time time, Message bytes) override;

  private:
    // What the thread does next, in the order the machine did it.
    struct Step {
        enum Kind { kMessage, kSilence, kPrepare, kRender } kind;
        Time time = 0;
        std::vector<std::uint8_t> bytes;
        SongUse use;
    };
    void push(Step step);
    void run();

    OfflineSynth synth_;  // used by the thread only, once it runs
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> steps_;
    std::vector<float> made_;
    std::size_t renders_asked_ = 0, renders_done_ = 0;
    Time asked_ = 0, done_ = 0;  // the times rendered to
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pc::mididrv
