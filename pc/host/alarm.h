// A kernel timer that one thread sleeps on. Any thread may arm or disarm it without waking the
// sleeper: only the alarm's ringing does.
#pragma once

#include <atomic>
#include <chrono>

namespace pc::host {

class Alarm {
  public:
    using Clock = std::chrono::steady_clock;

    Alarm();
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    // Rings at `when`, at once if that has passed; replaces any earlier arming.
    void arm(Clock::time_point when);
    void ring_now();
    // No ring until the next arming, not even one already due and not yet taken.
    void disarm();
    // Sleeps until the alarm rings, and takes the ring.
    void wait() const;

  private:
    int fd_;
    // The time armed, for the wait to spin out the kernel timer's early ring.
    std::atomic<Clock::rep> armed_{0};
};

}  // namespace pc::host
