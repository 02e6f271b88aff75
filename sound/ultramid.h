// The synthesizer output: MIDI bytes to the resident UltraMID driver, and the drum-pad coupling.
#pragma once

#include <cstdint>

#include "midi/midilib.h"

void um_send(int byte);
void um_note_off(int channel, int note, int velocity);
void um_note_on(int channel, int note, int velocity);
void um_key_pressure(int channel, int note, int pressure);
void um_control(int channel, int controller, int value);
void um_program(int channel, int program);
void um_channel_pressure(int channel, int pressure);
void um_pitch_bend(int channel, int first, int second);
int um_reset();
int um_open(MidiLib* song);
void um_close();
