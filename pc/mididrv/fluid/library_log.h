// FluidSynth's and its libraries' own log lines kept off the terminal: a failure's reason is
// kept for our one message instead.
#pragma once

#include <string>

namespace pc::mididrv {

// From now on FluidSynth's errors are kept (the last one), its warnings and notes dropped, and
// so is every GLib log line below a fatal error (the soundfont readers' checks).
void quiet_fluid_logging();

// FluidSynth's last error report since the one taken before; empty when there is none.
[[nodiscard]] std::string take_fluid_error();

}  // namespace pc::mididrv
