// One play pass over the loaded song, and the stage it shows.
#pragma once

#include "midi/midilib.h"

void play_pass(MidiLib* song);
// Puts the stage on the screen: graphics mode, the background with its palette, every pad.
void show_stage();
