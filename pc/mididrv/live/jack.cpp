#include "pc/mididrv/live/jack.h"

#include <jack/jack.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace pc::mididrv {
namespace {

std::mutex first_error_mutex;
std::string first_error;

// The first report says what failed; the ones after it tell of JACK's clearing up.
void keep_first_error(const char* message) {
    const std::scoped_lock lock(first_error_mutex);
    if (first_error.empty()) first_error = message;
}

void drop_message(const char*) {}

}  // namespace

JackAnswer ask_jack_server() {
    jack_set_error_function(keep_first_error);
    jack_set_info_function(drop_message);
    (void)take_jack_error();
    // No server at all is JackServerFailed; one that answers and then fails is a server error,
    // which a server too busy to finish the exchange gives too: that one is asked once more.
    std::string why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        jack_status_t status{};
        jack_client_t* probe = jack_client_open("padstage-probe", JackNoStartServer, &status);
        if (probe != nullptr) {
            jack_client_close(probe);
            (void)take_jack_error();
            return {.running = true, .unreachable = {}};
        }
        why = take_jack_error();
        if ((status & JackServerError) == 0) return {};
        if (why.empty()) why = "JACK's status " + std::to_string(static_cast<int>(status));
    }
    return {.running = false, .unreachable = why};
}

std::string take_jack_error() {
    const std::scoped_lock lock(first_error_mutex);
    return std::exchange(first_error, {});
}

}  // namespace pc::mididrv
