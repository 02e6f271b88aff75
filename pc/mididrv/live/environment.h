// The resident MIDI driver as the environment asks for it.
//
//   PADSTAGE_MIDI         synth (the default) or synth:FILE.sf2: FluidSynth on the audio device;
//                         port:NAME or port:NUMBER: a MIDI port; none: no driver at all
//   PADSTAGE_MIDI_VECTOR  the interrupt vector it hooks, 78 to 7F in hex (default 78)
#pragma once

#include <optional>

#include "pc/mididrv/resident.h"

namespace pc::mididrv {

// The vector from PADSTAGE_MIDI_VECTOR (a bad value is reported and the default used), with the
// clock; for front ends that put an output of their own behind the driver.
[[nodiscard]] Settings settings_from_environment(Clock clock = {});

// Installs the driver in the booted machine; nothing for `none`. The output (an audio device or a
// MIDI port) is opened at the driver's first call, and only then are problems reported on
// standard error: a value that is not understood leaves the driver with no sound behind it.
[[nodiscard]] std::optional<Resident> install_from_environment(Clock clock = {});

}  // namespace pc::mididrv
