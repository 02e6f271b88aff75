// The outputs on this computer's devices that a front end can put behind the resident driver.
#pragma once

#include <memory>
#include <string>

#include "pc/mididrv/output.h"

namespace pc::mididrv {

// FluidSynth on the default audio device, with the soundfont named (empty: find_soundfont()).
// Without a soundfont or an audio device it says on standard error what to do and gives a
// SilentOutput.
[[nodiscard]] std::unique_ptr<Output> open_synth(const std::string& soundfont);

// The MIDI port whose number is `name`, else the first whose name is `name` or, failing that,
// contains it. Without a match it lists the ports on standard error and gives a SilentOutput.
[[nodiscard]] std::unique_ptr<Output> open_port(const std::string& name);

}  // namespace pc::mididrv
