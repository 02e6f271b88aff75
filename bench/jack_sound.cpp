#include "jack_sound.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <span>
#include <stdexcept>
#include <thread>

#include "quiet_process.h"

namespace jack_sound {
namespace {

jack_client_t* open_client(const std::string& server, const char* name) {
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, server.c_str());
}

void quiet(const char*) {}

}  // namespace

Server::Server() : name_("padstage-bench-" + std::to_string(getpid())) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    pid_ = start_quietly({"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(kSampleRate),
                          "-p", std::to_string(kPeriodFrames)});
    if (pid_ < 0) throw std::runtime_error("cannot start jackd (is Debian's jackd2 installed?)");
    for (int tries = 0; tries < 100; ++tries) {
        if (jack_client_t* probe = open_client(name_, "padstage-probe")) {
            jack_client_close(probe);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("jackd did not come up (is Debian's jackd2 installed?)");
}

Server::~Server() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

SynthClient::SynthClient(const std::string& soundfont, const Server& server)
    : synth_(soundfont, kSampleRate), client_(open_client(server.name(), "padstage")) {
    if (client_ == nullptr) throw std::runtime_error("cannot open a JACK client");
    interleaved_.resize(2 * jack_get_buffer_size(client_));
    left_ = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    right_ = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (left_ == nullptr || right_ == nullptr ||
        jack_set_process_callback(client_, process, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        throw std::runtime_error("cannot start the JACK client");
    }
}

SynthClient::~SynthClient() {
    jack_client_close(client_);
}

int SynthClient::process(jack_nframes_t frames, void* self) {
    auto& me = *static_cast<SynthClient*>(self);
    if (2 * std::size_t{frames} > me.interleaved_.size()) return 1;
    me.synth_.render(std::span<float>(me.interleaved_).first(2 * std::size_t{frames}));
    auto* left = static_cast<float*>(jack_port_get_buffer(me.left_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(me.right_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
        left[i] = me.interleaved_[2 * i];
        right[i] = me.interleaved_[2 * i + 1];
    }
    return 0;
}

}  // namespace jack_sound
