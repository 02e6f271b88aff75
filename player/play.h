// One play pass over the loaded song.
#pragma once

#include "midi/midilib.h"

void play_pass(MidiLib* song);
