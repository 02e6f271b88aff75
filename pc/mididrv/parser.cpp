/*
 * Assembles MIDI bytes into messages and hands them to the sink. feed sorts each byte: real-time
 * goes straight out, data fills the open message, and a status goes to begin after closing any
 * exclusive message. Spans given to the sink point into the parser's buffers or at a local byte,
 * so the sink must copy what it keeps.
 */
#include "pc/mididrv/parser.h"

#include <utility>

namespace pc::mididrv {
namespace {

constexpr std::uint8_t kExclusive = 0xF0;
constexpr std::uint8_t kEndOfExclusive = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;

bool is_status(std::uint8_t byte) {
    return (byte & 0x80) != 0;
}

// Bytes of a message that starts with this status, the status included; 0 for one that is
// dropped.
std::size_t message_length(std::uint8_t status) {
    if (status < 0xF0) {
        const std::uint8_t kind = status & 0xF0;
        // Program change and channel pressure carry one data byte, so C5h gives 2 and 95h gives 3.
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    }
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 2;
        case 0xF2:  // song position
            return 3;
        case 0xF6:  // tune request
            return 1;
        default:
            return 0;
    }
}

}  // namespace

MidiParser::MidiParser(Sink sink) : sink_(std::move(sink)) {}

void MidiParser::reset() {
    have_ = 0;
    running_ = 0;
    in_exclusive_ = false;
    exclusive_.clear();
}

void MidiParser::feed(std::uint8_t byte) {
    if (byte >= kFirstRealTime) {
        sink_(Message(&byte, 1));
        return;
    }
    if (in_exclusive_) {
        if (!is_status(byte)) {
            // The F0h counts towards the limit, so 65535 data bytes fit; one more marks the
            // message to be dropped at its end.
            if (exclusive_.size() < kMaxExclusiveBytes)
                exclusive_.push_back(byte);
            else
                exclusive_too_long_ = true;
            return;
        }
        end_exclusive();
        // Any other status both ends the exclusive message and starts its own below.
        if (byte == kEndOfExclusive) return;
    }
    if (is_status(byte)) {
        begin(byte);
        return;
    }
    if (have_ == 0) {
        if (running_ == 0) return;
        // Running status: 90 3C 40 3E 40 gives 90 3C 40 and then 90 3E 40.
        message_[0] = running_;
        have_ = 1;
        length_ = message_length(running_);
    }
    message_[have_++] = byte;
    if (have_ == length_) {
        sink_(Message(message_, length_));
        have_ = 0;
    }
}

void MidiParser::begin(std::uint8_t status) {
    have_ = 0;
    if (status < 0xF0) {
        running_ = status;
        message_[0] = status;
        have_ = 1;
        length_ = message_length(status);
        return;
    }
    // Cleared even for a status that is itself dropped, so data bytes after it are ignored until a
    // new status comes.
    running_ = 0;
    if (status == kExclusive) {
        in_exclusive_ = true;
        exclusive_too_long_ = false;
        exclusive_.assign(1, kExclusive);
        return;
    }
    length_ = message_length(status);
    if (length_ == 0) return;
    message_[0] = status;
    have_ = 1;
    if (length_ == 1) {
        sink_(Message(message_, 1));
        have_ = 0;
    }
}

// An exclusive message ends at F7h or at any other status byte; either way it goes out closed
// by F7h.
void MidiParser::end_exclusive() {
    in_exclusive_ = false;
    if (!exclusive_too_long_) {
        exclusive_.push_back(kEndOfExclusive);
        sink_(Message(exclusive_.data(), exclusive_.size()));
    }
    exclusive_.clear();
}

}  // namespace pc::mididrv
