// The doorbell of the halted main line: one eventfd that the timer thread, the signal handlers
// and a closing window ring, and that the halt waits on beside standard input.
#pragma once

namespace pc::host {

class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    // Empties the counter after a wait.
    void drain() const;
    // Async-signal-safe; does nothing when no Wakeup exists.
    static void ring() noexcept;

  private:
    int fd_;
};

}  // namespace pc::host
