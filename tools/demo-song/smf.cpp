/*
 * Collects MIDI events at absolute ticks and turns them into delta-timed track data. The Track
 * methods encode an event's bytes at once and may be called in any time order; events() sorts by
 * tick and then by rank, and midi_file() gathers the tracks into one file.
 */
#include "smf.h"

#include <algorithm>
#include <cmath>

#include "smf/smf.h"

namespace song {

namespace {

std::uint8_t byte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Track::Track(const std::string& name) {
    // The length takes a single byte of a variable-length number, so a name must stay within 127
    // bytes.
    std::vector<std::uint8_t> meta = {0xFF, 0x03, byte(static_cast<int>(name.size()))};
    meta.insert(meta.end(), name.begin(), name.end());
    add(0, 0, meta);
}

void Track::add(Tick at, int order, std::vector<std::uint8_t> bytes) {
    events_.push_back({at, order, std::move(bytes)});
}

void Track::tempo(Tick at, double beats_per_minute) {
    // At 108 beats a minute a beat lasts 555556 microseconds, stored high byte first as 08 7A 24.
    const auto us = static_cast<std::uint32_t>(std::lround(60'000'000.0 / beats_per_minute));
    add(at, 0, {0xFF, 0x51, 0x03, byte(us >> 16), byte(us >> 8), byte(us)});
}

void Track::time_signature(Tick at, int numerator, int denominator_power) {
    add(at, 0, {0xFF, 0x58, 0x04, byte(numerator), byte(denominator_power), 24, 8});
}

void Track::program(Tick at, int channel, int number) {
    add(at, 2, {byte(0xC0 | channel), byte(number)});
}

void Track::controller(Tick at, int channel, int number, int value) {
    add(at, 2, {byte(0xB0 | channel), byte(number), byte(value)});
}

void Track::note(Tick at, Tick length, int channel, int key, int velocity) {
    // A note-on with velocity 0 means note-off, hence the minimum of 1. The length must be above
    // 0, or the note-off would sort ahead of its own note-on.
    add(at, 3, {byte(0x90 | channel), byte(key), byte(std::clamp(velocity, 1, 127))});
    add(at + length, 1, {byte(0x80 | channel), byte(key), 64});
}

std::vector<std::uint8_t> Track::events() const {
    // Sorts a copy, so the track can still grow. The stable sort keeps events of equal tick and
    // rank in the order they were added.
    std::vector<Event> sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    std::vector<std::uint8_t> data;
    Tick now = 0;
    for (const Event& e : sorted) {
        smf::put_number(data, e.at - now);
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
        now = e.at;
    }
    data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    return data;
}

std::vector<std::uint8_t> midi_file(const std::vector<Track>& tracks, int division) {
    std::vector<std::vector<std::uint8_t>> events;
    for (const Track& t : tracks) events.push_back(t.events());
    return smf::file(1, division, events);
}

}  // namespace song
