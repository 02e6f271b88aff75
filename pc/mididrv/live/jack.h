// Whether this system's sound runs through a JACK server, for the outputs that can use one.
#pragma once

namespace pc::mididrv {

// True when a JACK server answers now (the default server, or the one JACK_DEFAULT_SERVER
// names); none is ever started by asking. JACK's own diagnostics are dropped from then on.
[[nodiscard]] bool jack_server_running();

}  // namespace pc::mididrv
