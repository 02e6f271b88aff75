// The kit in the page: padstage-kit's session with the page's MIDI input (Web MIDI), its frames
// as the page draws them and its recording in the machine's files.
#pragma once

#include "pc/web/machine.h"

// Plays the band of `band` live until a key; with a `record_path`, the session is written there
// as padstage-kit --record writes it. The exit status.
int play_live(pc::web::Machine& machine, const char* band, const char* record_path);
