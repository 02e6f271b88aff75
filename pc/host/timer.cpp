#include "pc/host/timer.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>

#include "pc/core/machine.h"
#include "pc/host/clock.h"
#include "pc/host/realtime.h"
#include "pc/host/wakeup.h"
#include "pc/interrupts.h"

namespace pc::host {
namespace {

constexpr auto kLongestCatchUp = std::chrono::milliseconds(250);
// The part of the thread's stack the handlers can reach, kept in memory.
constexpr std::size_t kLockedStackBytes = 256 * 1024;

// Exact for any count: whole seconds first, then the remainder.
Timer::Clock::duration counts_to_time(std::uint64_t counts) {
    using std::chrono::nanoseconds;
    const std::uint64_t seconds = counts / kTimerInputHz;
    const std::uint64_t rest = counts % kTimerInputHz;
    return nanoseconds(seconds * 1'000'000'000ull + rest * 1'000'000'000ull / kTimerInputHz);
}

// Wakes on time without spinning: the least timer slack (not the default 50 us after the
// deadline), a real-time priority where the system grants one and the stack kept in memory
// where it allows. Each is quietly left out when refused: the timer still works, only with the
// ordinary scheduler's latency.
void prepare_thread() {
    pthread_setname_np(pthread_self(), "pc-timer");
    prctl(PR_SET_TIMERSLACK, 1UL);
    enter_realtime(kTimerPriority);
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        const std::size_t locked = std::min(size, kLockedStackBytes);
        mlock(static_cast<char*>(low) + size - locked, locked);
    }
    pthread_attr_destroy(&attr);
}

// Sleeps until `due` unless `word` moves from `seen` first. A bare futex: the one system call
// each wake-up needs, where a condition variable adds a second to hand its mutex back.
void sleep_unless_changed(const std::atomic<std::uint32_t>& word, std::uint32_t seen,
                          Timer::Clock::time_point due) {
    // A bitset wait's absolute time is on CLOCK_MONOTONIC.
    const timespec until = monotonic_timespec(due);
    while (word.load() == seen && Timer::Clock::now() < due) {
        syscall(SYS_futex, &word, FUTEX_WAIT_BITSET_PRIVATE, seen, &until, nullptr,
                FUTEX_BITSET_MATCH_ANY);
    }
}

void wake_sleeper(const std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void Timer::start() {
    // Signals go to the main line, never to this thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Timer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changes_.fetch_add(1);
    }
    wake_sleeper(changes_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // ended from inside a handler: the process is on its way out
    } else {
        thread_.join();
    }
}

void Timer::program(std::uint32_t divisor) {
    {
        std::lock_guard lock(mutex_);
        divisor_ = divisor;
        base_ = Clock::now();
        counts_ = 0;
        changes_.fetch_add(1);
    }
    wake_sleeper(changes_);
}

void Timer::run() {
    prepare_thread();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point due = base_ + counts_to_time(counts_ + divisor_);
        const std::uint32_t seen = changes_.load();
        lock.unlock();
        sleep_unless_changed(changes_, seen, due);
        lock.lock();
        if (changes_.load() != seen) continue;
        counts_ += divisor_;
        const Clock::time_point now = Clock::now();
        if (now - due > kLongestCatchUp) {
            base_ = now;
            counts_ = 0;
        }
        lock.unlock();
        deliver();
        lock.lock();
    }
}

void Timer::deliver() {
    // A request raised while the previous interrupt is unacknowledged is only held.
    const bool runs = !irq0_blocked();
    raise_irq0();
    if (!runs) return;
    handled_.fetch_add(1);
    Wakeup::ring();
}

}  // namespace pc::host
