/*
 * Runs a private jackd as a child process and holds the constructor until a probe client can
 * connect, or 20 s have passed. Failure is reported through `failure_` with `name_` left empty,
 * not by an exception of its own, so callers look at the name before using the server.
 */
#include "tests/support/jack_server.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace test_support {
namespace {

using namespace std::chrono_literals;

// Given to JACK in place of its own printing, as failed probes are expected while the server
// starts.
void drop_message(const char*) {}

// True once the server takes a client.
bool answers(const std::string& server) {
    jack_set_error_function(drop_message);
    jack_set_info_function(drop_message);
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, server.c_str());
    if (probe != nullptr) jack_client_close(probe);
    return probe != nullptr;
}

// The jackd program, or empty when it is not installed.
std::string jackd_path() {
    for (const char* path : {"/usr/bin/jackd", "/usr/local/bin/jackd"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

}  // namespace

JackServer::JackServer(int sample_rate, int period_frames, LateClients late_clients) {
    const std::string jackd = jackd_path();
    if (jackd.empty()) {
        failure_ = "jackd is not installed (Debian's jackd2)";
        return;
    }
    static std::atomic<int> count{0};
    // The pid separates test processes running at once, and the counter separates servers within
    // one process.
    const std::string name =
        "padstage-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    options.dies_with_test = true;
    std::vector<std::string> args{jackd, "-n", name, "--no-realtime"};
    // Has to come before `-d`: what follows the backend's name is read as the backend's options.
    if (late_clients == LateClients::kAwaited) args.emplace_back("--sync");
    args.insert(args.end(), {"-d", "dummy", "-r", std::to_string(sample_rate), "-p",
                             std::to_string(period_frames)});
    jackd_ = std::make_unique<ChildProcess>(args, options);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!answers(name)) {
        if (std::chrono::steady_clock::now() > deadline) {
            failure_ = "jackd did not start";
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    name_ = name;
}

JackServer::~JackServer() {
    if (jackd_ == nullptr) return;
    // Asks jackd to shut down in order; `finish` reaps it, and kills it if it is still there after
    // 30 s.
    jackd_->signal(SIGTERM);
    static_cast<void>(jackd_->finish());
}

}  // namespace test_support
