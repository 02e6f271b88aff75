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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/run/sink.h"

namespace render {

class OutputThread {
  public:
    // The outputs, each already open. Once `hurry` says so, what is added is queued without
    // waiting for room, so that the run can end at once.
    OutputThread(std::vector<std::unique_ptr<Sink>> sinks, std::function<bool()> hurry);
    ~OutputThread();
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    [[nodiscard]] bool wants_frames() const { return wants_frames_; }
    [[nodiscard]] bool wants_sound() const { return wants_sound_; }
    // Queue what comes next; false once an output has failed, when the run should end.
    bool add_sound(std::vector<float> samples);
    bool add_frames(std::shared_ptr<const Image> screen, std::uint64_t count);
    [[nodiscard]] bool failed() const { return failed_; }

    // Lets the thread take what is queued and complete every output, removing every one that
    // failed; returns the messages of those that failed. With `keep` false (a run that recorded
    // nothing) every output is removed. Meanwhile `waiting(false)` is called about ten times a
    // second on the caller's thread, and `waiting(true)` once they are complete.
    using Waiting = std::function<void(bool done)>;
    std::vector<std::string> finish(bool keep = true, const Waiting& waiting = {});
    // While finish() waits: the outputs end with what they have completed (what is still queued
    // is taken, but no more is encoded).
    void cut_short();
    // From any thread: outputs into pipes whose reader takes nothing end where it stopped.
    void stop_waiting_for_readers();
    // After finish(): what became of the outputs that ended where their reader stopped.
    [[nodiscard]] const std::vector<std::string>& notes() const { return notes_; }
    // Frames that every output has written (from its start), and those given that some output
    // has not yet written.
    [[nodiscard]] std::uint64_t frames_written() const;
    [[nodiscard]] std::uint64_t frames_left() const { return frames_given_ - frames_written(); }

  private:
    struct Item {
        std::vector<float> sound;
        std::shared_ptr<const Image> screen;  // with `count`
        std::uint64_t count = 0;
        bool end = false;
    };
    bool add(Item item);
    void work();
    void complete();

    std::vector<std::unique_ptr<Sink>> sinks_;
    std::function<bool()> hurry_;
    std::vector<bool> sink_failed_;  // used only by the thread until it ends
    std::vector<const Sink*> frame_sinks_;
    bool wants_frames_ = false, wants_sound_ = false;
    std::atomic<bool> failed_{false};
    std::uint64_t frames_given_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool keep_ = true;                 // set before the end item is queued
    std::vector<std::string> errors_;  // of the outputs that failed, once completed
    std::vector<std::string> notes_;   // of those whose reader stopped
    bool completed_ = false;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace render
