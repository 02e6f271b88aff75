// Encoding in independent parts on several threads at once: each part makes its packets on a
// thread of its own, and they are written in the order the parts were given, as one encoder's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/encoders/av.h"

namespace render {

class EncoderJobs {
  public:
    // Makes an opened encoder for a part, or null with a message.
    using OpenEncoder = std::function<av::Codec(std::string& error)>;
    // Makes the packets of one part, in order; a message when it failed or was cut short, else
    // nothing.
    using Job = std::function<std::string(std::vector<av::Packet>& packets)>;
    // Takes each packet, in order; false when it could not be written.
    using WritePacket = std::function<bool(AVPacket* packet)>;

    // Once `cut_short` (if given) is set the parts not yet done are dropped: those before them
    // are still written, and the jobs should end early.
    using CutShort = std::shared_ptr<const std::atomic<bool>>;
    EncoderJobs(WritePacket write, int threads, CutShort cut_short);
    ~EncoderJobs();
    EncoderJobs(const EncoderJobs&) = delete;
    EncoderJobs& operator=(const EncoderJobs&) = delete;

    // Queues a part and writes the packets of those done; waits while more parts wait than
    // there are threads, and one. False once a part or a write has failed.
    bool add(Job job);
    // Waits for every part and writes its packets (when cut short, only the parts done).
    bool finish();
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    struct Part {
        Job job;
        std::vector<av::Packet> packets;
        std::string error;
        bool done = false;
    };
    [[nodiscard]] bool is_cut_short() const { return cut_short_ && *cut_short_; }
    bool write_done(bool wait_for_all);
    void drop_the_rest();
    void work();

    WritePacket write_;
    CutShort cut_short_;
    std::size_t most_waiting_;
    std::deque<std::shared_ptr<Part>> given_;  // in order, until written
    std::string error_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Part>> todo_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace render
