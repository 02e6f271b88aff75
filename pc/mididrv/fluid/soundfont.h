// Where a General MIDI soundfont is found when none is named.
#pragma once

#include <string>

namespace pc::mididrv {

// The first soundfont found in the user's and the system's data folders ($XDG_DATA_HOME, else
// ~/.local/share; then $XDG_DATA_DIRS, else /usr/local/share:/usr/share): in each, first
// sounds/sf2/default-GM.sf2, sounds/sf2/FluidR3_GM.sf2 and soundfonts/default.sf2, then any
// .sf2 file in sounds/sf2/ or soundfonts/ (by name). Empty when there is none.
[[nodiscard]] std::string find_soundfont();

}  // namespace pc::mididrv
