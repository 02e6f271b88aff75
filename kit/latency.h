// How long messages took to reach the screen and the synthesizer, summed up at the end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kit {

class Latencies {
  public:
    using Duration = std::chrono::steady_clock::duration;

    void add(Duration d) { samples_.push_back(d); }
    [[nodiscard]] std::size_t count() const { return samples_.size(); }
    // "median 1.23 ms, p99 4.56 ms, most 7.89 ms", or "none measured".
    [[nodiscard]] std::string summary() const;

  private:
    std::vector<Duration> samples_;
};

}  // namespace kit
