/*
 * Builds song objects in memory and supplies slot functions that turn each call into a line of
 * text in one shared log. A Song links its tracks into the library's list; its record and use
 * methods then choose which slots log and which drive the real clock. The texts made for expected
 * messages use the same words and argument order as the slots, so both can be compared as plain
 * strings.
 */
#include "recording_slots.h"

#include "sound/tick.h"

namespace testing_song {
namespace {

void log(const std::string& text) {
    Recorder& r = recorder();
    // The stamp runs at the moment of the call and brings its own trailing space. An empty
    // function tests false and leaves the text bare.
    r.calls.push_back(r.stamp ? r.stamp() + text : text);
}

// long long holds both a full uint32_t and a negative int16_t unchanged, so a division of -6360
// keeps its sign in the text.
std::string join(const char* name, std::initializer_list<long long> args) {
    std::string text = name;
    for (long long a : args) (text += ' ') += std::to_string(a);
    return text;
}

// The channel slots take the channel first, then the data bytes in file order: E0 00 40 is logged
// as "bend 0 0 64".
void note_off(int c, int a, int b) {
    log(join("off", {c, a, b}));
}
void note_on(int c, int a, int b) {
    log(join("on", {c, a, b}));
}
void key_pressure(int c, int a, int b) {
    log(join("keyp", {c, a, b}));
}
void control(int c, int a, int b) {
    log(join("ctl", {c, a, b}));
}
void pitch_bend(int c, int a, int b) {
    log(join("bend", {c, a, b}));
}
void program(int c, int a) {
    log(join("prog", {c, a}));
}
void channel_pressure(int c, int a) {
    log(join("chanp", {c, a}));
}
void tempo(std::uint32_t t, std::int16_t division) {
    log(join("tempo", {t, division}));
}
void clock_reset() {
    log("clock_reset");
}
int clock_wait(std::uint32_t target) {
    // Logged before the answer is asked for, so a wait that stops the pass still appears.
    log(join("wait", {target}));
    return recorder().wait_result(target);
}
void clock_start() {
    log("clock_start");
}
void clock_stop() {
    log("clock_stop");
}
int synth_reset() {
    log("synth_reset");
    return 0;
}
int synth_open(MidiLib*) {
    log("synth_open");
    return recorder().open_result;
}
void synth_close() {
    log("synth_close");
}

}  // namespace

// Created on first use and shared by all callers. Assigning {} to it also restores the default
// wait and open answers.
Recorder& recorder() {
    static Recorder r;
    return r;
}

std::string channel_text(std::uint8_t status, int first, int second) {
    // Status 0x99 splits into kind 9 and channel 9, giving "on 9 ...". Kinds C and D carry one
    // data byte, so second is ignored for them.
    const int channel = status & 0x0F;
    switch (status >> 4) {
        case 0x8:
            return join("off", {channel, first, second});
        case 0x9:
            return join("on", {channel, first, second});
        case 0xA:
            return join("keyp", {channel, first, second});
        case 0xB:
            return join("ctl", {channel, first, second});
        case 0xC:
            return join("prog", {channel, first});
        case 0xD:
            return join("chanp", {channel, first});
        case 0xE:
            return join("bend", {channel, first, second});
        default:
            return "not a channel message";
    }
}

// The tracks point into bodies_, the song's own copy, so those vectors must not be resized
// afterwards. With no tracks the list head stays null and next_time stays NOTHING_PENDING.
Song::Song(const std::vector<Bytes>& tracks) : bodies_(tracks) {
    lib_.next_time = NOTHING_PENDING;
    MidiTrack* previous = nullptr;
    for (Bytes& body : bodies_) {
        auto track = std::make_unique<MidiTrack>();
        track->data = body.data();
        track->cursor = body.data();
        track->length = static_cast<std::uint32_t>(body.size());
        if (previous == nullptr) {
            lib_.tracks = track.get();
        } else {
            previous->next = track.get();
        }
        previous = track.get();
        // The pointer moves but the track stays where it was allocated, so the links remain valid
        // as the vector grows.
        tracks_.push_back(std::move(track));
    }
    lib_.tail = previous;
}

Song::~Song() = default;

MidiTrack& Song::track(std::size_t index) {
    // at() throws for an index past the last track.
    return *tracks_.at(index);
}

void Song::record_synth() {
    MidiSlots& s = lib_.slots;
    s.synth_note_off = note_off;
    s.synth_note_on = note_on;
    s.synth_key_pressure = key_pressure;
    s.synth_control = control;
    s.synth_pitch_bend = pitch_bend;
    s.synth_program = program;
    s.synth_channel_pressure = channel_pressure;
}

void Song::record_clock_tempo() {
    lib_.slots.clock_tempo = tempo;
}

void Song::record_pass_control() {
    MidiSlots& s = lib_.slots;
    record_clock_tempo();
    s.clock_reset = clock_reset;
    s.clock_wait = clock_wait;
    s.clock_start = clock_start;
    s.clock_stop = clock_stop;
    s.synth_reset = synth_reset;
    s.synth_open = synth_open;
    s.synth_close = synth_close;
}

// Replaces the clock slots alone, so recorded synth calls go on being logged while real time runs.
// A test wanting its own clock_start sets it after this call.
void Song::use_tick_clock() {
    MidiSlots& s = lib_.slots;
    s.clock_reset = tick_reset;
    s.clock_tempo = tick_tempo;
    s.clock_wait = tick_wait;
    s.clock_start = tick_start;
    s.clock_stop = tick_stop;
}

}  // namespace testing_song
