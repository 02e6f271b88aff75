#include "render/encoders/encoder_jobs.h"

#include <chrono>

namespace render {
namespace {

// How soon a wait for a part notices that the work was cut short.
constexpr auto kCutShortCheck = std::chrono::milliseconds(20);

}  // namespace

EncoderJobs::EncoderJobs(WritePacket write, int threads, CutShort cut_short)
    : write_(std::move(write)),
      cut_short_(std::move(cut_short)),
      most_waiting_(static_cast<std::size_t>(threads) + 1) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

// Parts not yet begun are dropped: after finish() there are none, and otherwise the file is
// being discarded.
EncoderJobs::~EncoderJobs() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        todo_.clear();
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool EncoderJobs::add(Job job) {
    if (!error_.empty()) return false;
    if (is_cut_short()) return true;
    auto part = std::make_shared<Part>();
    part->job = std::move(job);
    given_.push_back(part);
    {
        const std::lock_guard lock(mutex_);
        todo_.push_back(std::move(part));
    }
    changed_.notify_all();
    return write_done(false);
}

// Writes the packets of the parts done, in order; waits while too many parts wait, or for all
// of them, unless the work is cut short.
bool EncoderJobs::write_done(bool wait_for_all) {
    while (!given_.empty() && error_.empty()) {
        Part& first = *given_.front();
        {
            std::unique_lock lock(mutex_);
            const bool wait = wait_for_all || given_.size() > most_waiting_;
            while (wait && !first.done && !is_cut_short()) changed_.wait_for(lock, kCutShortCheck);
            // A part that a cut ended early has no whole packets to give.
            if (!first.done || (is_cut_short() && !first.error.empty())) {
                lock.unlock();
                if (is_cut_short()) drop_the_rest();
                return error_.empty();
            }
        }
        if (!first.error.empty()) error_ = first.error;
        for (av::Packet& p : first.packets)
            if (error_.empty() && !write_(p.get())) error_ = "cannot write";
        given_.pop_front();
    }
    return error_.empty();
}

void EncoderJobs::drop_the_rest() {
    given_.clear();
    const std::lock_guard lock(mutex_);
    todo_.clear();
}

bool EncoderJobs::finish() {
    return write_done(true);
}

void EncoderJobs::work() {
    while (true) {
        std::shared_ptr<Part> part;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
            if (todo_.empty()) return;
            part = std::move(todo_.front());
            todo_.pop_front();
        }
        part->error = part->job(part->packets);
        part->job = nullptr;
        {
            const std::lock_guard lock(mutex_);
            part->done = true;
        }
        changed_.notify_all();
    }
}

}  // namespace render
