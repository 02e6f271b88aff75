// The host's steady clock as the system calls that sleep take it.
#pragma once

#include <time.h>

#include <chrono>

namespace pc::host {

// A non-negative span of time, as a relative timeout.
inline timespec timespec_of(std::chrono::nanoseconds span) {
    return {static_cast<time_t>(span.count() / 1'000'000'000),
            static_cast<long>(span.count() % 1'000'000'000)};
}

// The steady clock counts CLOCK_MONOTONIC: its time points convert straight to that clock's.
inline timespec monotonic_timespec(std::chrono::steady_clock::time_point when) {
    return timespec_of(
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()));
}

// How far ahead of a deadline a sleep ends, the rest spun out on the clock: the system's wake-up
// takes about as long, so the deadline is met more closely than by sleeping up to it.
inline constexpr std::chrono::microseconds kSpunLead{100};

// Waits out the few microseconds left before `when` on the clock itself.
inline void spin_until(std::chrono::steady_clock::time_point when) {
    while (std::chrono::steady_clock::now() < when) {
    }
}

}  // namespace pc::host
