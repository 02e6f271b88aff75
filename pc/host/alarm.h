// A kernel timer that one thread sleeps on. Any thread may arm or disarm it without waking the
// sleeper: only the alarm's ringing does.
#pragma once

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
    void arm(Clock::time_point when) const;
    void ring_now() const;
    // No ring until the next arming, not even one already due and not yet taken.
    void disarm() const;
    // Sleeps until the alarm rings, and takes the ring.
    void wait() const;

  private:
    int fd_;
};

}  // namespace pc::host
