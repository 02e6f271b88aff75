/*
 * Sums up the gathered durations as median, 99th percentile and maximum, sorting a copy so that
 * summary() can stay const and the samples keep their order.
 */
#include "kit/latency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {
namespace {

double milliseconds(Latencies::Duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

std::string Latencies::summary() const {
    if (samples_.empty()) return "none measured";
    std::vector<Duration> sorted = samples_;
    std::sort(sorted.begin(), sorted.end());
    // The nearest-rank percentiles.
    const auto rank = [&](double fraction) {
        // Of 10 samples, p99 takes rank ceil(9.9) = 10, index 9, and the median rank 5, index 4.
        const double at = std::ceil(fraction * static_cast<double>(sorted.size()));
        return sorted[std::max<std::size_t>(static_cast<std::size_t>(at), 1) - 1];
    };
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f ms, p99 %.2f ms, most %.2f ms",
                  milliseconds(rank(0.5)), milliseconds(rank(0.99)), milliseconds(sorted.back()));
    return text;
}

}  // namespace kit
