// The host's steady clock as the system calls that sleep to an absolute time take it.
#pragma once

#include <time.h>

#include <chrono>

namespace pc::host {

// The steady clock counts CLOCK_MONOTONIC: its time points convert straight to that clock's.
inline timespec monotonic_timespec(std::chrono::steady_clock::time_point when) {
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    return {static_cast<time_t>(since_epoch / 1'000'000'000),
            static_cast<long>(since_epoch % 1'000'000'000)};
}

}  // namespace pc::host
