#include "pc/mididrv/live/jack.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace pc::mididrv {
namespace {

using namespace std::chrono_literals;

// How long a server has to take the probe. A stopped or hung server never answers, and JACK
// would wait for it without end.
constexpr auto kAnswerTime = 5s;

std::string no_answer() {
    return "it did not answer within " + std::to_string(kAnswerTime.count()) + " s";
}

std::mutex first_error_mutex;
std::string first_error;

// The first report says what failed; the ones after it tell of JACK's clearing up.
void keep_first_error(const char* message) {
    const std::scoped_lock lock(first_error_mutex);
    if (first_error.empty()) first_error = message;
}

void drop_message(const char*) {}

// One opening of the probe client, shared by the asker and the thread that opens it.
struct Probe {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false, opened = false;
    jack_status_t status{};
};

// Set once a probe was given up: its thread still waits inside JACK, which is then not asked
// again, as another opening would wait behind it.
std::atomic<bool> server_hung{false};

// Whether a server took the probe client (then closed again) within kAnswerTime; nullopt when
// it did not answer in time. `status` is JACK's answer.
std::optional<bool> open_probe(jack_status_t& status) {
    auto probe = std::make_shared<Probe>();
    std::thread([probe] {
        jack_status_t answer{};
        jack_client_t* client = jack_client_open("padstage-probe", JackNoStartServer, &answer);
        if (client != nullptr) jack_client_close(client);
        const std::scoped_lock lock(probe->mutex);
        probe->done = true;
        probe->opened = client != nullptr;
        probe->status = answer;
        probe->answered.notify_one();
    }).detach();
    std::unique_lock lock(probe->mutex);
    if (!probe->answered.wait_for(lock, kAnswerTime, [&] { return probe->done; })) {
        server_hung = true;
        return std::nullopt;
    }
    status = probe->status;
    return probe->opened;
}

}  // namespace

JackAnswer ask_jack_server() {
    if (server_hung) return {.running = false, .unreachable = no_answer()};
    jack_set_error_function(keep_first_error);
    jack_set_info_function(drop_message);
    (void)take_jack_error();
    // No server at all is JackServerFailed; one that answers and then fails is a server error,
    // which a server too busy to finish the exchange gives too: that one is asked once more.
    std::string why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(100ms);
        jack_status_t status{};
        const std::optional<bool> opened = open_probe(status);
        if (!opened) return {.running = false, .unreachable = no_answer()};
        if (*opened) {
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
