#include "song_model.h"

#include <cmath>
#include <stdexcept>

#include "tests/support/song_schedule.h"

namespace render_test {

long interrupt_at(double us_since_clock_start) {
    // The trace's times are cut to whole nanoseconds, so an interrupt's own time may read as a
    // hair before it.
    return static_cast<long>(std::floor((us_since_clock_start + 0.002) / kInterruptUs));
}

bool toggles_pad(const Dispatch& d) {
    const int kind = d.bytes[0] & 0xF0;
    return (d.bytes[0] & 0x0F) == 9 && (kind == 0x80 || kind == 0x90) && d.bytes[1] >= 27 &&
           d.bytes[1] <= 87;
}

Pass expected_pass(const std::string& song_path) {
    const auto song = test_support::read_song_file(song_path);
    if (!song) throw std::runtime_error(song_path + ": not a song");
    // A day of interrupts: no song the tests render lasts that long.
    const auto schedule = test_support::schedule(*song, 24ull * 3600 * 120);
    if (!schedule) throw std::runtime_error(song_path + ": longer than a day");
    Pass out;
    for (const test_support::DueMessage& due : schedule->messages) {
        if (test_support::reaches_the_driver(due.message))
            out.messages.push_back({test_support::interrupt_us(due.interrupt), due.message});
    }
    out.end_us = test_support::interrupt_us(schedule->last_interrupt);
    return out;
}

}  // namespace render_test
