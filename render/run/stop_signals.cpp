#include "render/run/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "pc/core/ending_signals.h"

namespace render {
namespace {

constexpr auto& kStopSignals = pc::core::kEndingSignals;

std::atomic<int> g_first{0};
std::atomic<int> g_count{0};
std::atomic<std::int64_t> g_first_at_ns{0};  // on the monotonic clock
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

constexpr std::int64_t kStopPatienceNs = 500'000'000;

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

extern "C" void on_stop_signal(int signal) {
    const int seen = g_count.fetch_add(1) + 1;
    if (seen == 1) {
        g_first_at_ns = now_ns();
        g_first = signal;
    }
    if (seen < 2) return;
    // The next one takes the system's default action.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int s : kStopSignals) sigaction(s, &fallback, nullptr);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kStopSignals) sigaction(s, &action, nullptr);
    // Output that no one reads (a closed pipe) must not end the run before its files are
    // complete: such writes fail instead.
    std::signal(SIGPIPE, SIG_IGN);
}

int stop_signal() {
    return g_first;
}

bool stop_waited_out() {
    return g_first != 0 && now_ns() - g_first_at_ns >= kStopPatienceNs;
}

bool stop_at_once() {
    return g_count >= 2;
}

const char* stop_signal_name(int signal) {
    return pc::core::ending_signal_name(signal);
}

}  // namespace render
