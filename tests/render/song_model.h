// What a song should make the program do, worked out here from the file alone: its channel
// messages with the times at which the clock's interrupts let them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/song_schedule.h"

namespace render_test {

// The period of the clock's raised timer rate.
inline constexpr double kInterruptUs =
    test_support::kRaisedTimerDivisor * 1e6 / test_support::kTimerInputHz;

// The interrupt (counted from the clock's start) in whose period a time falls: the program's
// work after an interrupt makes what it sends a little later than the interrupt itself.
[[nodiscard]] long interrupt_at(double us_since_clock_start);

struct Dispatch {
    double us;                        // virtual time since the clock was started
    std::vector<std::uint8_t> bytes;  // one complete channel message
};

struct Pass {
    std::vector<Dispatch> messages;
    double end_us = 0;  // when the last event of any kind goes out, and the pass ends
};

// The channel messages of one pass in the order they reach the synthesizer, with their times
// relative to the moment the timer was raised. Drum notes outside the pads' range are left out,
// as the synthesizer output drops them.
[[nodiscard]] Pass expected_pass(const std::string& song_path);

// The song's drum notes that toggle a pad (note-on and note-off on channel 10, notes 27 to 87).
[[nodiscard]] bool toggles_pad(const Dispatch& d);

}  // namespace render_test
