/*
 * Feeds bytes to the parser, noting the time first, so a message carries the time of the byte that
 * released it.
 */
#include "pc/mididrv/output.h"

namespace pc::mididrv {

MessageOutput::MessageOutput() : parser_([this](Message bytes) { message(time_, bytes); }) {}

void MessageOutput::byte(Time time, std::uint8_t value) {
    time_ = time;
    parser_.feed(value);
}

void MessageOutput::restart() {
    parser_.reset();
}

}  // namespace pc::mididrv
