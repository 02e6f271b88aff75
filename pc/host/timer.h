// Timer channel 0 in real time: a thread that raises IRQ 0 at the programmed rate.
//
// Interrupts fall due at absolute times counted from the last programming (whole counts of the
// timer's input clock), so a late wake-up never shifts the ones after it. A thread that falls
// behind catches up with back-to-back interrupts, unless it lost more than a quarter of a second
// (the process was stopped or starved); then it starts counting again from now.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace pc::host {

class Timer {
  public:
    using Clock = std::chrono::steady_clock;

    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start();
    // Stops and joins the thread; safe to call again.
    void stop();
    // A new divisor: the next interrupt falls one new period from now.
    void program(std::uint32_t divisor);
    // Interrupts whose handler chain ran, since start.
    [[nodiscard]] std::uint64_t interrupts_handled() const { return handled_.load(); }

  private:
    void run();
    void deliver();

    std::mutex mutex_;
    // Counts every change of the fields below, made under the lock; the thread sleeps on it
    // between interrupts, and is woken after each change.
    std::atomic<std::uint32_t> changes_{0};
    std::uint32_t divisor_ = 65536;
    Clock::time_point base_ = Clock::now();
    std::uint64_t counts_ = 0;  // timer input counts from base_ to the last interrupt
    bool stopping_ = false;
    std::atomic<std::uint64_t> handled_{0};
    std::thread thread_;
};

}  // namespace pc::host
