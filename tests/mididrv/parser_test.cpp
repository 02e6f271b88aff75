// The MIDI byte parser: complete messages out of a stream of bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/mididrv/parser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds the stream one byte at a time and copies each message as it is handed over, so the
// expected lists check the order of delivery as well as the bytes.
std::vector<Bytes> parse(const Bytes& stream) {
    std::vector<Bytes> messages;
    pc::mididrv::MidiParser parser(
        [&](pc::mididrv::Message m) { messages.emplace_back(m.begin(), m.end()); });
    for (std::uint8_t b : stream) parser.feed(b);
    return messages;
}

TEST(MidiParser, TurnsStreamsIntoCompleteMessages) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> expected;
    };
    // With running status, 62 and 0 after a finished 0x91 message become 0x91 62 0. When a status
    // cuts an exclusive message short the parser adds the closing F7h itself, and the clock inside
    // has already gone out ahead of it.
    const Case cases[] = {
        {"three-byte and two-byte channel messages",
         {0x90, 60, 100, 0xC3, 5, 0xE1, 0x00, 0x40},
         {{0x90, 60, 100}, {0xC3, 5}, {0xE1, 0x00, 0x40}}},
        {"running status",
         {0x91, 60, 100, 62, 0, 0xD2, 10, 20},
         {{0x91, 60, 100}, {0x91, 62, 0}, {0xD2, 10}, {0xD2, 20}}},
        {"data before any status is dropped", {60, 100, 0x80, 60, 0}, {{0x80, 60, 0}}},
        {"a status cuts the message before it short", {0x90, 60, 0xB0, 7, 100}, {{0xB0, 7, 100}}},
        {"real-time bytes inside a message go out at once",
         {0x90, 0xF8, 60, 0xFA, 100, 62, 0xFE, 90},
         {{0xF8}, {0xFA}, {0x90, 60, 100}, {0xFE}, {0x90, 62, 90}}},
        {"exclusive message to F7h",
         {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
         {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
        {"exclusive message ended by a status, with a clock inside it",
         {0xF0, 0x43, 0xF8, 0x10, 0x90, 60, 100},
         {{0xF8}, {0xF0, 0x43, 0x10, 0xF7}, {0x90, 60, 100}}},
        {"exclusive message ends the running status",
         {0x90, 60, 100, 0xF0, 1, 0xF7, 62, 100},
         {{0x90, 60, 100}, {0xF0, 1, 0xF7}}},
        {"system common messages end the running status",
         {0x90, 60, 100, 0xF2, 0x10, 0x20, 62, 0xF1, 0x35, 0xF3, 2, 0xF6, 7},
         {{0x90, 60, 100}, {0xF2, 0x10, 0x20}, {0xF1, 0x35}, {0xF3, 2}, {0xF6}}},
        {"undefined and stray status bytes are dropped",
         {0xF4, 1, 0xF5, 0xF7, 0xB0, 1, 2},
         {{0xB0, 1, 2}}},
        {"system reset", {0xFF}, {{0xFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.stream), c.expected);
    }
}

TEST(MidiParser, ResetForgetsTheRunningStatusAndAHalfMessage) {
    std::vector<Bytes> messages;
    pc::mididrv::MidiParser parser(
        [&](pc::mididrv::Message m) { messages.emplace_back(m.begin(), m.end()); });
    for (std::uint8_t b : {0x90, 60, 100, 0x91, 62}) parser.feed(b);
    parser.reset();
    // Had the half message survived, 100 would complete 0x91 62 100; had only the running status
    // survived, 100 and 64 would make 0x91 100 64.
    for (std::uint8_t b : {100, 64, 0xF0, 1}) parser.feed(b);
    parser.reset();
    // Ends nothing, since the reset has dropped the exclusive message begun by 0xF0; a lone F7h
    // gives no message.
    parser.feed(0xF7);
    EXPECT_EQ(messages, (std::vector<Bytes>{{0x90, 60, 100}}));
}

TEST(MidiParser, AnOverlongExclusiveMessageIsDroppedWhole) {
    // The count and fill value make F0h followed by ten data bytes more than the limit. The
    // program change after F7h shows that the parser picks up again with the next status.
    Bytes stream(1 + pc::mididrv::MidiParser::kMaxExclusiveBytes + 10, 0x11);
    stream.front() = 0xF0;
    for (const std::uint8_t byte : {0xF7, 0xC0, 3}) stream.push_back(byte);
    EXPECT_EQ(parse(stream), (std::vector<Bytes>{{0xC0, 3}}));
}

}  // namespace
