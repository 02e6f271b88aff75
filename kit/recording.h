// The session as a Standard MIDI File: one track, each message at the time it arrived, counted
// from the first one in milliseconds (a quarter note of 500 ticks at 120 beats a minute), and
// the track's end where the session ended. A regular file is written under a temporary name
// beside it, over and over now and then while the session goes on, and put in place when it
// ends, so that a session that fails leaves the file as it was and one that is killed leaves
// what was played in the temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/arrival.h"
#include "output_file/output_file.h"

namespace kit {

inline constexpr int kTicksPerQuarter = 500;
inline constexpr std::uint32_t kMicrosecondsPerQuarter = 500'000;

class SessionRecording {
  public:
    // Makes the temporary file now, so that a path that cannot be written is known before the
    // session; throws std::runtime_error saying why.
    explicit SessionRecording(const std::string& path);

    void add(const Arrival& message);
    // Writes the file as it stands when a second has passed since the last time and messages
    // came meanwhile; a failure is kept for finish().
    void keep(Clock::time_point now);
    // Writes the file, its track ending at `ended`, and puts it in place; throws
    // std::runtime_error saying why it could not be written whole, then or before.
    void finish(Clock::time_point ended);

  private:
    output::File file_;
    // The tick of a time: milliseconds since the first message, held at 32 bits.
    [[nodiscard]] std::uint32_t tick_at(Clock::time_point t) const;
    // The whole file over what was written before; false (errno set) when it failed.
    bool write(Clock::time_point ended);

    std::vector<std::uint8_t> events_;
    Clock::time_point first_{};
    std::uint32_t last_tick_ = 0;
    bool started_ = false;
    bool unsaved_ = false;
    Clock::time_point saved_{};
    int error_ = 0;
};

// The whole file for a track body (events and their delta times), its end `end_delta` ticks
// after the last event.
[[nodiscard]] std::vector<std::uint8_t> midi_file(const std::vector<std::uint8_t>& events,
                                                  std::uint32_t end_delta);

}  // namespace kit
