// Timer channel 0 in real time: IRQ 0 at the programmed rate.
//
// Interrupts fall due at absolute times counted from the last programming (whole counts of the
// timer's input clock), so a late wake-up never shifts the ones after it. Delivery that falls
// behind catches up with back-to-back interrupts, unless it lost more than a quarter of a second
// (the process was stopped or starved); then it starts counting again from now.
//
// Whichever thread is idle delivers, so that one thread wakes for each interrupt: while the main
// line is halted it waits for the next interrupt itself and runs the handler chain there; while
// it works, a thread of the timer's own does, woken by an alarm that the main line sets as it
// leaves the halt. The handler chain never runs on both at once, and each interrupt is delivered
// exactly once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pc/host/alarm.h"
#include "pc/interrupts.h"

namespace pc::host {

class Timer {
  public:
    using Clock = std::chrono::steady_clock;

    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts the timer's thread; from the main line, which it readies to deliver in its halts.
    void start();
    // Stops and joins the thread; no interrupt is delivered after it. Safe to call again.
    void stop();
    // A new divisor: the next interrupt falls one new period from now.
    void program(std::uint32_t divisor);
    // When the last programming began the interrupts' count.
    [[nodiscard]] Clock::time_point programmed_at();
    // Interrupts whose handler chain ran, since start.
    [[nodiscard]] std::uint64_t interrupts_handled() const { return handled_.load(); }

    // The main line halts: from now until it resumes, it delivers the interrupts itself.
    void main_line_halts();
    // On the halted main line: delivers the interrupt that is due and says so, if one is; else
    // when the next one falls due (never while the timer's thread still runs the handler chain
    // of one before: it rings the halt's doorbell when done).
    bool deliver_due(Clock::time_point& next_due);
    // The main line goes back to work: the timer's thread delivers until the next halt.
    void main_line_resumes();

  private:
    void run();
    void deliver();
    [[nodiscard]] Clock::time_point due() const;
    // Counts the interrupt due at `due` as delivered; true when the caller is to deliver it.
    bool take_due(Clock::time_point due);

    std::mutex mutex_;
    // The fields below are guarded by mutex_.
    std::uint32_t divisor_ = kStandardTimerDivisor;
    Clock::time_point base_ = Clock::now();
    std::uint64_t counts_ = 0;  // timer input counts from base_ to the last interrupt
    bool stopping_ = false;
    bool main_line_halted_ = false;
    bool thread_delivering_ = false;

    // Armed for the next interrupt while the main line works.
    Alarm alarm_;
    std::atomic<std::uint64_t> handled_{0};
    std::thread thread_;
};

}  // namespace pc::host
