// A message as it reached the kit, and where the session takes them from.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace kit {

using Clock = std::chrono::steady_clock;

struct Arrival {
    Clock::time_point time;
    std::vector<std::uint8_t> bytes;  // one whole message
};

class MessageSource {
  public:
    virtual ~MessageSource() = default;
    // The messages that arrived since the last call, oldest first.
    [[nodiscard]] virtual std::vector<Arrival> take() = 0;
};

}  // namespace kit
