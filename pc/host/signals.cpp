#include "pc/host/signals.h"

#include <algorithm>
#include <atomic>

#include "pc/core/ending_signals.h"
#include "pc/core/machine.h"
#include "pc/host/terminal.h"
#include "pc/host/wakeup.h"

namespace pc::host {
namespace {

// The ending signals, then those that end, stop or continue the process whatever the front end.
constexpr std::array<int, 4> kProcessSignals = {SIGPIPE, SIGABRT, SIGTSTP, SIGCONT};
constexpr auto kSignals = [] {
    std::array<int, kHandledSignals> all{};
    const auto after = std::ranges::copy(core::kEndingSignals, all.begin()).out;
    std::ranges::copy(kProcessSignals, after);
    return all;
}();
static_assert(core::kEndingSignals.size() + kProcessSignals.size() == kHandledSignals);

std::atomic<bool> g_break_noted{false};

void on_interrupt(int) {
    note_break();
}

// Installed with SA_RESETHAND: the raised signal arrives again on return, now fatal.
void on_fatal(int signal) {
    restore_terminal_modes();
    std::raise(signal);
}

void on_stop(int) {
    restore_terminal_modes();
    // SIGSTOP cannot be caught, so the process really stops here; on_continue() runs once it is
    // resumed.
    std::raise(SIGSTOP);
}

void on_continue(int) {
    reapply_terminal_modes();
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The first ending signal is a break; the next one is fatal.
void on_ending(int signal) {
    note_break();
    // Only this signal's handler changes: a SIGHUP after a first SIGTERM is still a break.
    install(signal, on_fatal, SA_RESETHAND);
}

}  // namespace

SignalHandlers::SignalHandlers(Endings endings) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        const int signal = kSignals[i];
        sigaction(signal, nullptr, &previous_[i]);
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (previous_[i].sa_handler == SIG_IGN) continue;
        if (signal == SIGINT) {
            install(signal, on_interrupt, SA_RESTART);
        } else if (signal == SIGTSTP) {
            install(signal, on_stop, SA_RESTART);
        } else if (signal == SIGCONT) {
            install(signal, on_continue, SA_RESTART);
        } else if (endings == Endings::as_break && i < core::kEndingSignals.size()) {
            install(signal, on_ending, SA_RESTART);
        } else {
            install(signal, on_fatal, SA_RESETHAND);
        }
    }
    installed_ = true;
}

void SignalHandlers::restore() {
    if (!installed_) return;
    installed_ = false;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}

void note_break() noexcept {
    // The request and the note are in place before the ring, so a halt that it wakes finds both.
    request_break();
    g_break_noted.store(true);
    Wakeup::ring();
}

bool take_break_note() noexcept {
    return g_break_noted.exchange(false);
}

}  // namespace pc::host
