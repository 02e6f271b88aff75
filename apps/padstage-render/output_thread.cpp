/*
 * Passes sound and pictures from the calling thread to one worker, which offers each item to the
 * sinks that have not failed. Both sides share a bounded queue under one mutex, and the sinks work
 * outside that lock. finish() queues an end item, joins the worker and only then completes or
 * discards the sinks.
 */
#include "apps/padstage-render/output_thread.h"

namespace render {
namespace {

// Enough to keep the encoders busy; each waiting frame holds at most one screen's picture.
constexpr std::size_t kMostQueued = 64;

}  // namespace

OutputThread::OutputThread(std::vector<std::unique_ptr<Sink>> sinks)
    : sinks_(std::move(sinks)), sink_failed_(sinks_.size(), false) {
    for (const auto& s : sinks_) {
        wants_frames_ = wants_frames_ || s->wants_frames();
        wants_sound_ = wants_sound_ || s->wants_sound();
    }
    // Started last, because work() uses the sinks and failure flags as soon as it runs.
    thread_ = std::thread([this] { work(); });
}

OutputThread::~OutputThread() {
    finish();
}

bool OutputThread::add(Item item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kMostQueued; });
    queue_.push_back(std::move(item));
    // Adders and the worker wait on the same variable, so everyone is woken and checks its own
    // condition.
    changed_.notify_all();
    return !failed_;
}

bool OutputThread::add_sound(std::vector<float> samples) {
    if (!wants_sound_ || samples.empty()) return !failed_;
    return add({std::move(samples), nullptr, 0, false});
}

// `screen` must not be null: the worker treats an item without one as sound.
bool OutputThread::add_frames(std::shared_ptr<const Image> screen, std::uint64_t count) {
    if (!wants_frames_ || count == 0) return !failed_;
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
        if (item.end) return;
        for (std::size_t i = 0; i < sinks_.size(); ++i) {
            // Items are still taken after a failure, so add() keeps finding room and the other
            // sinks go on.
            if (sink_failed_[i]) continue;
            Sink& s = *sinks_[i];
            const bool ok =
                item.screen ? s.add_frames(item.screen, item.count) : s.add_sound(item.sound);
            if (!ok) {
                sink_failed_[i] = true;
                failed_ = true;
            }
        }
    }
}

std::vector<std::string> OutputThread::finish(bool keep) {
    std::vector<std::string> errors;
    // The destructor calls this too; a second end item or join must not follow the first.
    if (ended_) return errors;
    ended_ = true;
    add({{}, nullptr, 0, true});
    thread_.join();
    for (std::size_t i = 0; i < sinks_.size(); ++i) {
        Sink& s = *sinks_[i];
        if (!keep) {
            s.discard();
        } else if (sink_failed_[i] || !s.finish()) {
            s.discard();
            errors.push_back(s.error());
        }
    }
    return errors;
}

}  // namespace render
