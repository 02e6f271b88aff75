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
    // Empties the counter after a wait that it ended.
    void drain() const;
    // Async-signal-safe; does nothing when no Wakeup exists.
    static void ring() noexcept;

  private:
    int fd_;
};

// Input from outside the machine is waiting (a MIDI message, say): the halt returns so that the
// main line can take it. Safe from any thread and from signal handlers.
void note_input() noexcept;
// True once for every input noted since the last call.
[[nodiscard]] bool take_input_note() noexcept;

}  // namespace pc::host
