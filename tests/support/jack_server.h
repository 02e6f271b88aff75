// A JACK server of a test's or benchmark's own, on its dummy backend (no sound card, real
// periods), started here and stopped with this object.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace test_support {

// What a cycle does with a client that has not finished its part in time. `kLeftBehind`, jackd's
// own default as users run it: the cycle goes on without it, and MIDI written for it that cycle
// is lost. `kAwaited`: every cycle waits for every client, so a loaded machine makes cycles
// late but never loses a message (for tests, which assert on every message).
enum class LateClients { kLeftBehind, kAwaited };

class JackServer {
  public:
    // A server with a name no other user of this class takes; clients reach it by that name
    // (JACK_DEFAULT_SERVER, or the server name of jack_client_open).
    JackServer(int sample_rate, int period_frames, LateClients late_clients);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Empty when the server did not start or jackd is not installed (why is in `failure`).
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }

  private:
    std::unique_ptr<ChildProcess> jackd_;
    std::string name_, failure_;
};

}  // namespace test_support
