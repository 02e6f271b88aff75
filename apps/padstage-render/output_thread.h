// The encoders' own thread: the emulation hands sound and frames to it through a short queue
// and goes on, so that encoding uses other cores while the next moments are emulated.
//
// No run can stall on its outputs: the queue is the only thing the emulation waits for, and
// only while it is full; the thread takes every item in the order it came and never waits for
// anything but the next item and the encoders' own threads, which wait for nothing but work
// (each file's muxer holds back the packets of whichever of its streams is ahead, by their
// timestamps, without waiting for the other). There is no pipe and no second reader whose
// order could matter.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/padstage-render/sink.h"

namespace render {

class OutputThread {
  public:
    // The outputs, each already open.
    explicit OutputThread(std::vector<std::unique_ptr<Sink>> sinks);
    ~OutputThread();
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    [[nodiscard]] bool wants_frames() const { return wants_frames_; }
    [[nodiscard]] bool wants_sound() const { return wants_sound_; }
    // Queue what comes next; false once an output has failed, when the run should end.
    bool add_sound(std::vector<float> samples);
    bool add_frames(std::shared_ptr<const Image> screen, std::uint64_t count);
    [[nodiscard]] bool failed() const { return failed_; }

    // Lets the thread take what is queued, then completes every output that is sound and
    // removes every one that failed; returns the messages of those that failed. With `keep`
    // false (a run that recorded nothing) every output is removed.
    std::vector<std::string> finish(bool keep = true);

  private:
    struct Item {
        std::vector<float> sound;
        std::shared_ptr<const Image> screen;  // with `count`
        std::uint64_t count = 0;
        bool end = false;
    };
    bool add(Item item);
    void work();

    std::vector<std::unique_ptr<Sink>> sinks_;
    std::vector<bool> sink_failed_;  // used only by the thread until it ends
    bool wants_frames_ = false, wants_sound_ = false;
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace render
