#include "pc/host/timer.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <csignal>

#include "pc/core/machine.h"
#include "pc/host/wakeup.h"
#include "pc/interrupts.h"

namespace pc::host {
namespace {

constexpr auto kLongestCatchUp = std::chrono::milliseconds(250);

// Exact for any count: whole seconds first, then the remainder.
Timer::Clock::duration counts_to_time(std::uint64_t counts) {
    using std::chrono::nanoseconds;
    const std::uint64_t seconds = counts / kTimerInputHz;
    const std::uint64_t rest = counts % kTimerInputHz;
    return nanoseconds(seconds * 1'000'000'000ull + rest * 1'000'000'000ull / kTimerInputHz);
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
    }
    changed_.notify_all();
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
        reprogrammed_ = true;
    }
    changed_.notify_all();
}

void Timer::run() {
    // Wake at the deadline itself, not up to the default 50 us after it.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point due = base_ + counts_to_time(counts_ + divisor_);
        if (changed_.wait_until(lock, due, [this] { return stopping_ || reprogrammed_; })) {
            reprogrammed_ = false;
            continue;
        }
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
