// Signals while the machine runs (the first four are the ending signals of
// pc/core/ending_signals.h).
//
//   SIGINT                  a Ctrl-Break: the program's handler runs in its next service call
//   SIGTERM SIGHUP SIGQUIT  the terminal's modes are put back, then the process dies of the
//   SIGPIPE SIGABRT         signal, so that its parent sees how it ended; with
//                           Endings::as_break the first SIGTERM, SIGHUP or SIGQUIT is a
//                           Ctrl-Break instead, and only a second one is fatal
//   SIGTSTP                 the modes are put back, then the process stops
//   SIGCONT                 the program's modes again, when continued in the foreground
#pragma once

#include <array>
#include <csignal>

namespace pc::host {

// What SIGTERM, SIGHUP and SIGQUIT do: end the process, or end the run as Ctrl-C does (for a
// front end that has files to complete at the end).
enum class Endings { fatal, as_break };

inline constexpr std::size_t kHandledSignals = 8;

class SignalHandlers {
  public:
    explicit SignalHandlers(Endings endings = Endings::fatal);
    ~SignalHandlers() { restore(); }
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // Puts the previous handlers back; safe to call again.
    void restore();

  private:
    std::array<struct sigaction, kHandledSignals> previous_{};
    bool installed_ = false;
};

// A break from any source (Ctrl-C, a closed window): the machine is told and the halt wakes.
// Async-signal-safe.
void note_break() noexcept;
// True once for every break noted since the last call.
[[nodiscard]] bool take_break_note() noexcept;

}  // namespace pc::host
