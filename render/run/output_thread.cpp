/*
 * Carries sound and frames from the caller to the sinks through one bounded queue and one worker
 * thread. add() queues items, work() offers each in order to the sinks that have not failed, and
 * the end item queued by finish() sends the worker into complete(). mutex_ guards the queue and
 * the completion flag, with changed_ signalling both ways. Nothing may be added after finish(),
 * since the worker is gone by then.
 */
#include "render/run/output_thread.h"

#include <algorithm>
#include <chrono>

namespace render {
namespace {

// Enough to keep the encoders busy; each waiting frame holds at most one screen's picture.
constexpr std::size_t kMostQueued = 64;
constexpr auto kWaitingEvery = std::chrono::milliseconds(100);
constexpr auto kHurryCheck = std::chrono::milliseconds(20);

}  // namespace

OutputThread::OutputThread(std::vector<std::unique_ptr<Sink>> sinks, std::function<bool()> hurry)
    : sinks_(std::move(sinks)), hurry_(std::move(hurry)), sink_failed_(sinks_.size(), false) {
    for (const auto& s : sinks_) {
        if (s->wants_frames()) frame_sinks_.push_back(s.get());
        wants_frames_ = wants_frames_ || s->wants_frames();
        wants_sound_ = wants_sound_ || s->wants_sound();
    }
    // Started last, because work() uses the members filled in above.
    thread_ = std::thread([this] { work(); });
}

OutputThread::~OutputThread() {
    // A thread still joinable when destroyed would terminate the program; after an earlier
    // finish() this returns at once.
    finish();
}

bool OutputThread::add(Item item) {
    std::unique_lock lock(mutex_);
    // Nothing signals changed_ when hurry_ turns true, so a full queue is waited on in 20 ms steps
    // that ask again.
    while (queue_.size() >= kMostQueued && !(hurry_ && hurry_()))
        changed_.wait_for(lock, kHurryCheck);
    queue_.push_back(std::move(item));
    changed_.notify_all();
    return !failed_;
}

bool OutputThread::add_sound(std::vector<float> samples) {
    if (!wants_sound_ || samples.empty()) return !failed_;
    return add({std::move(samples), nullptr, 0, false});
}

bool OutputThread::add_frames(std::shared_ptr<const Image> screen, std::uint64_t count) {
    if (!wants_frames_ || count == 0) return !failed_;
    frames_given_ += count;
    return add({{}, std::move(screen), count, false});
}

void OutputThread::work() {
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty(); });
            item = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        if (item.end) return complete();
        for (std::size_t i = 0; i < sinks_.size(); ++i) {
            if (sink_failed_[i]) continue;
            Sink& s = *sinks_[i];
            // A non-null screen is what marks an item as frames; the end item, which has none, has
            // already returned.
            const bool ok =
                item.screen ? s.add_frames(item.screen, item.count) : s.add_sound(item.sound);
            if (!ok) {
                sink_failed_[i] = true;
                // A stalled sink gets no more items but does not end the run for the others.
                if (!s.stalled()) failed_ = true;
            }
        }
    }
}

// Completes every output that is sound and removes every one that failed.
void OutputThread::complete() {
    std::vector<std::string> errors, notes;
    for (std::size_t i = 0; i < sinks_.size(); ++i) {
        Sink& s = *sinks_[i];
        if (!keep_) {
            s.discard();
        } else if (sink_failed_[i] || !s.finish()) {
            // A failed sink skips finish() and goes straight to discard().
            s.discard();
            (s.stalled() ? notes : errors).push_back(s.error());
        }
    }
    // The slow completion runs without the lock, so finish() can keep calling its callback
    // meanwhile.
    const std::lock_guard lock(mutex_);
    errors_ = std::move(errors);
    notes_ = std::move(notes);
    completed_ = true;
    changed_.notify_all();
}

std::vector<std::string> OutputThread::finish(bool keep, const Waiting& waiting) {
    if (ended_) return {};
    ended_ = true;
    // Must precede the end item: queueing it under the mutex makes the value visible to the
    // worker.
    keep_ = keep;
    add({{}, nullptr, 0, true});
    {
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, kWaitingEvery, [&] { return completed_; }))
            if (waiting) {
                // The callback runs unlocked so that it cannot hold up complete() publishing its
                // results.
                lock.unlock();
                waiting(false);
                lock.lock();
            }
    }
    thread_.join();
    if (waiting) waiting(true);
    return std::move(errors_);
}

void OutputThread::stop_waiting_for_readers() {
    for (const auto& s : sinks_) s->stop_waiting();
}

void OutputThread::cut_short() {
    for (const auto& s : sinks_) s->cut_short();
}

std::uint64_t OutputThread::frames_written() const {
    // Starting from the frames given caps the result, so frames_left() cannot wrap below zero.
    // With 100 given and sinks at 90 and 70, this returns 70.
    std::uint64_t done = frames_given_;
    for (const Sink* s : frame_sinks_) done = std::min(done, s->frames_done());
    return done;
}

}  // namespace render
