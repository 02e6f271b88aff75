/*
 * Runs a private jackd process for the life of a Server object. The constructor starts it, then
 * tries a probe client up to 100 times, 50 ms apart, and sets JACK_DEFAULT_SERVER only once a
 * probe gets in. The destructor clears that variable before it stops the process and reaps it.
 */
#include "jack_sound.h"

#include <jack/jack.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "quiet_process.h"

namespace jack_sound {
namespace {

jack_client_t* open_client(const std::string& server, const char* name) {
    jack_status_t status{};
    // JackNoStartServer makes a failed probe return null instead of launching another server.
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
            setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The destructor does not run when a constructor throws, so the child is killed and reaped
    // here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("jackd did not come up (is Debian's jackd2 installed?)");
}

Server::~Server() {
    unsetenv("JACK_DEFAULT_SERVER");
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace jack_sound
