// The machine's speed in real time: output and work never run faster than the PC they stand for.
#pragma once

#include <chrono>
#include <cstddef>

namespace pc::host {

// Every character written takes kConsoleCharMicroseconds. Writing goes straight to the
// descriptor; the caller then waits until the console would have finished.
class ConsolePacer {
  public:
    using Clock = std::chrono::steady_clock;

    void write(int fd, const char* text, std::size_t length);

  private:
    Clock::time_point busy_until_{};
};

// The machine time of the program's work between halts. A halt waits for an interrupt in real
// time, which covers the work before it; so only work that runs on without halting is held back,
// and only once it is further ahead of real time than any tick of a song's work would be.
class WorkPacer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kAllowedLead = std::chrono::milliseconds(10);

    void spend(std::chrono::microseconds cost);
    void halted() { busy_until_ = {}; }
    // Waits until real time has caught up with the work so far, so that what follows starts
    // with no lead: the timer is programmed after the work before it, as on the PC, and a
    // song's first tick is not held back for the start-up's work.
    void catch_up();

  private:
    Clock::time_point busy_until_{};
};

}  // namespace pc::host
