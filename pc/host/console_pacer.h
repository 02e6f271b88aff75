// The console's speed: every character written takes kConsoleCharMicroseconds. Writing goes
// straight to the descriptor; the caller then waits until the console would have finished, so
// output never runs faster than a text console of its time.
#pragma once

#include <chrono>
#include <cstddef>

namespace pc::host {

class ConsolePacer {
  public:
    using Clock = std::chrono::steady_clock;

    void write(int fd, const char* text, std::size_t length);

  private:
    Clock::time_point busy_until_{};
};

}  // namespace pc::host
