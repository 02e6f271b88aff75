/*
 * Connects a song's slots to the functions that read it, keep its time and play it.
 */
#include "driver/driver.h"
#include "sound/tick.h"
#include "sound/ultramid.h"

// `song` must not be null. The function only stores pointers and calls none of them, so filling
// the slots again changes nothing.
void fill_callbacks(MidiLib* song) {
    MidiSlots& slots = song->slots;
    slots.Mf_getc = song_getc;
    slots.on_header = store_header;
    slots.clock_reset = tick_reset;
    slots.clock_tempo = tick_tempo;
    slots.clock_wait = tick_wait;
    slots.clock_start = tick_start;
    slots.clock_stop = tick_stop;
    slots.synth_reset = um_reset;
    slots.synth_note_on = um_note_on;
    slots.synth_note_off = um_note_off;
    slots.synth_key_pressure = um_key_pressure;
    slots.synth_control = um_control;
    slots.synth_pitch_bend = um_pitch_bend;
    slots.synth_program = um_program;
    slots.synth_channel_pressure = um_channel_pressure;
    slots.synth_open = um_open;
    slots.synth_close = um_close;
}
