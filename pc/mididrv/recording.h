// The recorder: an output that keeps every byte that reaches it.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/mididrv/output.h"

namespace pc::mididrv {

// Every byte with the time it arrived.
class Recording final : public Output {
  public:
    struct Byte {
        Time time;
        std::uint8_t value;
        friend bool operator==(const Byte&, const Byte&) = default;
    };
    void byte(Time time, std::uint8_t value) override { bytes_.push_back({time, value}); }
    [[nodiscard]] const std::vector<Byte>& bytes() const { return bytes_; }
    // The bytes without their times.
    [[nodiscard]] std::vector<std::uint8_t> stream() const;
    void clear() { bytes_.clear(); }

  private:
    std::vector<Byte> bytes_;
};

}  // namespace pc::mididrv
