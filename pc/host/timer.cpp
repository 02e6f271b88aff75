#include "pc/host/timer.h"

#include <pthread.h>

#include <csignal>

#include "pc/core/machine.h"
#include "pc/host/realtime.h"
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
    prepare_to_deliver();
    // Signals go to the main line, never to the timer's thread.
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
    alarm_.ring_now();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // ended from inside a handler: the process is on its way out
    } else {
        thread_.join();
    }
}

void Timer::program(std::uint32_t divisor) {
    std::lock_guard lock(mutex_);
    divisor_ = divisor;
    base_ = Clock::now();
    counts_ = 0;
    // A halted main line looks at the new time itself when its handler returns.
    if (!main_line_halted_) alarm_.arm(due());
}

Timer::Clock::time_point Timer::programmed_at() {
    std::lock_guard lock(mutex_);
    return base_;
}

void Timer::main_line_halts() {
    std::lock_guard lock(mutex_);
    main_line_halted_ = true;
    alarm_.disarm();
}

bool Timer::deliver_due(Clock::time_point& next_due) {
    std::unique_lock lock(mutex_);
    next_due = Clock::time_point::max();
    if (stopping_ || thread_delivering_) return false;
    next_due = due();
    if (!take_due(next_due)) return false;
    lock.unlock();
    deliver();
    return true;
}

void Timer::main_line_resumes() {
    std::lock_guard lock(mutex_);
    main_line_halted_ = false;
    if (!stopping_) alarm_.arm(due());
}

void Timer::run() {
    pthread_setname_np(pthread_self(), "pc-timer");
    prepare_to_deliver();
    enter_realtime(kTimerPriority);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        alarm_.wait();
        lock.lock();
        // A ring that the main line's halt overtook: the interrupt is the halt's to deliver.
        if (stopping_ || main_line_halted_) continue;
        const Clock::time_point when = due();
        if (!take_due(when)) {
            alarm_.arm(when);  // a ring of an arming since replaced
            continue;
        }
        thread_delivering_ = true;
        lock.unlock();
        deliver();
        lock.lock();
        thread_delivering_ = false;
        if (main_line_halted_) {
            Wakeup::ring();  // the main line halted meanwhile and waits for this interrupt
        } else {
            alarm_.arm(due());
        }
    }
}

Timer::Clock::time_point Timer::due() const {
    return base_ + counts_to_time(counts_ + divisor_);
}

bool Timer::take_due(Clock::time_point when) {
    const Clock::time_point now = Clock::now();
    if (now < when) return false;
    counts_ += divisor_;
    if (now - when > kLongestCatchUp) {
        base_ = now;
        counts_ = 0;
    }
    return true;
}

void Timer::deliver() {
    // A request raised while the previous interrupt is unacknowledged is only held.
    const bool runs = !irq0_blocked();
    raise_irq0();
    if (runs) handled_.fetch_add(1);
}

}  // namespace pc::host
