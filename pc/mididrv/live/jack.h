// Whether this system's sound runs through a JACK server, for the outputs that can use one.
#pragma once

#include <string>

namespace pc::mididrv {

// What asking for the JACK server found (the default server, or the one JACK_DEFAULT_SERVER
// names); none is ever started by asking.
struct JackAnswer {
    bool running = false;
    // Set when a server is there but this process cannot reach it: JACK's own first report.
    std::string unreachable;
};

// JACK's own diagnostics are kept off the terminal from the first call on; the first error
// report of each attempt is kept for the caller instead (take_jack_error()).
[[nodiscard]] JackAnswer ask_jack_server();

// JACK's first error report since the last one taken; empty when there is none.
[[nodiscard]] std::string take_jack_error();

}  // namespace pc::mididrv
