// Turns a stream of MIDI bytes into complete messages.
//
// Channel messages take their data bytes after a status byte or after the running status; a
// system common or exclusive status clears the running status; an exclusive message runs to F7h
// or to the next status byte that is not real-time; real-time bytes (F8h to FFh) go out at once,
// even inside another message, and change nothing else. Data bytes with no status to belong to,
// F7h outside an exclusive message and the undefined F4h and F5h are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pc::mididrv {

using Message = std::span<const std::uint8_t>;

class MidiParser {
  public:
    using Sink = std::function<void(Message)>;

    explicit MidiParser(Sink sink);

    void feed(std::uint8_t byte);
    // Forgets the running status and any message cut short.
    void reset();

    // Exclusive messages longer than this are dropped whole.
    static constexpr std::size_t kMaxExclusiveBytes = 65536;

  private:
    void begin(std::uint8_t status);
    void end_exclusive();

    Sink sink_;
    std::uint8_t message_[3] = {};
    std::size_t have_ = 0;    // bytes of message_ filled, status included; 0 when none is open
    std::size_t length_ = 0;  // bytes the open message needs
    std::uint8_t running_ = 0;
    bool in_exclusive_ = false;
    bool exclusive_too_long_ = false;
    std::vector<std::uint8_t> exclusive_;
};

}  // namespace pc::mididrv
