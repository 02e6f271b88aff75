// The outputs a front end can put behind the resident driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/mididrv/output.h"

namespace pc::mididrv {

// FluidSynth on the default audio device, with the soundfont named (empty: find_soundfont()).
// Without a soundfont or an audio device it says on standard error what to do and gives a
// SilentOutput.
[[nodiscard]] std::unique_ptr<Output> open_synth(const std::string& soundfont);

// The MIDI port whose number is `name`, else the first whose name is `name` or, failing that,
// contains it. Without a match it lists the ports on standard error and gives a SilentOutput.
[[nodiscard]] std::unique_ptr<Output> open_port(const std::string& name);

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
