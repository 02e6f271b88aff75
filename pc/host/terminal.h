// Standard input as the DOS keyboard.
//
// On a terminal: no echo and no line editing while the machine runs (Ctrl-C still raises
// SIGINT), the saved modes put back on every way out. Otherwise DOS's rule for redirected input:
// a character is waiting while input remains, held in a one-byte read-ahead; at the end of the
// input no character is ever waiting.
#pragma once

#include <chrono>

namespace pc::host {

class Terminal {
  public:
    Terminal();
    ~Terminal() { restore(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Puts the terminal's modes back; safe to call again.
    void restore();

    // True while a byte is held; reads one ahead when input is ready, never blocking.
    [[nodiscard]] bool byte_waiting();
    [[nodiscard]] bool byte_held() const { return ahead_ >= 0; }
    // The held byte; call only after byte_waiting() said yes.
    int take_byte();
    // True once the input has ended (end of file, hang-up): nothing more can arrive.
    [[nodiscard]] bool ended() const { return ended_; }
    // The descriptor to wait on for the next byte, or -1 when none can come or one is held.
    [[nodiscard]] int wait_fd() const { return ended_ || ahead_ >= 0 ? -1 : 0; }
    // A wait on wait_fd() has ended, having found input ready or not. Input is read ahead at
    // once; none found answers the next byte_waiting() without looking again, if that comes
    // within kFreshLook: a halt and the key check after it then cost one look between them.
    void waited(bool ready);

  private:
    static constexpr auto kFreshLook = std::chrono::microseconds(100);
    int ahead_ = -1;
    bool ended_ = false;
    // Until when the last wait's finding of no input may answer a check; none once one has.
    std::chrono::steady_clock::time_point quiet_until_{};
};

// Async-signal-safe: the saved modes back (before dying of a signal or stopping), and the
// program's modes again (after continuing in the foreground).
void restore_terminal_modes() noexcept;
void reapply_terminal_modes() noexcept;

}  // namespace pc::host
