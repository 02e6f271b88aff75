// The synthesizer output: channel messages turned back into MIDI bytes for the resident UltraMID
// driver, with the drum pads toggled as their notes go out.
#include "sound/ultramid.h"

#include <cstring>

#include "driver/base/console.h"
#include "driver/base/state.h"
#include "pads/pads.h"
#include "pc/interrupts.h"
#include "pc/resident.h"

namespace {

constexpr int STATUS_NOTE_OFF = 0x80;
constexpr int STATUS_NOTE_ON = 0x90;
constexpr int STATUS_KEY_PRESSURE = 0xA0;
constexpr int STATUS_CONTROL = 0xB0;
constexpr int STATUS_PROGRAM = 0xC0;
constexpr int STATUS_CHANNEL_PRESSURE = 0xD0;
constexpr int STATUS_PITCH_BEND = 0xE0;

// The six control changes of each channel's reset: sound off, controllers reset, and the
// pitch-bend sensitivity (registered parameter 0) set to 2 semitones and 0 cents.
struct ControlChange {
    int controller;
    int value;
};
constexpr ControlChange UM_CHANNEL_RESET[6] = {{120, 0}, {121, 0}, {100, 0},
                                               {101, 0}, {6, 2},   {38, 0}};

void um_call(pc::Registers& regs) {
    if (um_entry.is_null()) return;
    pc::far_call(um_entry, regs);
}

void um_function(std::uint16_t function) {
    pc::Registers regs;
    regs.ax = function;
    um_call(regs);
}

void um_send3(int status, int first, int second) {
    um_send(status);
    um_send(first);
    um_send(second);
}

// Drum notes outside the pad range are dropped; every other note toggles its pad (the pad table
// ignores what it does not hold) before its bytes go out.
void um_note(int status, int channel, int note, int velocity) {
    if (channel == DRUM_CHANNEL && !pad_is_drum_note(note)) return;
    pad_toggle(channel, note);
    um_send3(status + channel, note, velocity);
}

bool um_signature_at(pc::FarPtr vector) {
    return std::memcmp(pc::at({vector.segment, pc::kMidiDriverSignatureOffset}),
                       pc::kMidiDriverSignature.data(), pc::kMidiDriverSignature.size()) == 0;
}

void um_hand_track(const MidiTrack* track) {
    pc::Registers regs;
    regs.ax = pc::midi_driver::kTrack;
    regs.es_di = track->data;
    regs.bx = static_cast<std::uint16_t>(track->length >> 16);
    regs.dx = static_cast<std::uint16_t>(track->length & 0xFFFF);
    um_call(regs);
}

}  // namespace

void um_send(int byte) {
    pc::Registers regs;
    regs.ax = pc::midi_driver::kByte;
    regs.cx = static_cast<std::uint8_t>(byte);
    um_call(regs);
}

void um_note_off(int channel, int note, int velocity) {
    um_note(STATUS_NOTE_OFF, channel, note, velocity);
}

void um_note_on(int channel, int note, int velocity) {
    um_note(STATUS_NOTE_ON, channel, note, velocity);
}

void um_key_pressure(int channel, int note, int pressure) {
    um_send3(STATUS_KEY_PRESSURE + channel, note, pressure);
}

void um_control(int channel, int controller, int value) {
    um_send3(STATUS_CONTROL + channel, controller, value);
}

void um_program(int channel, int program) {
    um_send(STATUS_PROGRAM + channel);
    um_send(program);
}

void um_channel_pressure(int channel, int pressure) {
    um_send(STATUS_CHANNEL_PRESSURE + channel);
    um_send(pressure);
}

void um_pitch_bend(int channel, int first, int second) {
    um_send3(STATUS_PITCH_BEND + channel, first, second);
}

int um_reset() {
    um_function(pc::midi_driver::kReset);
    for (int channel = 0; channel < 16; ++channel) {
        for (const ControlChange& change : UM_CHANNEL_RESET)
            um_control(channel, change.controller, change.value);
    }
    return 0;
}

int um_open(MidiLib* song) {
    bool found = false;
    for (int number = pc::kMidiDriverFirstVector; number <= pc::kMidiDriverLastVector && !found;
         ++number) {
        um_entry = pc::get_vector(static_cast<std::uint8_t>(number));
        found = um_signature_at(um_entry);
    }
    if (!found) {
        um_entry = pc::FarPtr{};
        say("Couldn't find UltraMID");
        return 1;
    }
    um_function(pc::midi_driver::kHello);
    um_reset();
    // A break stops the hand-over of a song of very many tracks; the pass then ends at once.
    for (const MidiTrack* track = song->tracks; track != nullptr && stop_requested == 0;
         track = track->next)
        um_hand_track(track);
    um_function(pc::midi_driver::kTracksDone);
    return 0;
}

void um_close() {
    um_reset();
    um_function(pc::midi_driver::kGoodbye);
}
