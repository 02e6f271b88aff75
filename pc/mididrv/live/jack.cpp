/*
 * Detects a JACK server by briefly opening a client that may not start one.
 */
#include "pc/mididrv/live/jack.h"

#include <jack/jack.h>

namespace pc::mididrv {
namespace {

void drop_message(const char*) {}

}  // namespace

bool jack_server_running() {
    // Silenced before the probe, since a failed open would print diagnostics.
    jack_set_error_function(drop_message);
    jack_set_info_function(drop_message);
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("padstage-probe", JackNoStartServer, &status);
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

}  // namespace pc::mididrv
