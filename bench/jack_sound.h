// A JACK server of its own (the dummy backend: no sound card, real periods), for measuring live
// sound through an audio server.
#pragma once

#include <sys/types.h>

#include <string>

namespace jack_sound {

inline constexpr int kSampleRate = 44100;
// The live synthesizer's own period.
inline constexpr int kPeriodFrames = 192;

// `jackd -d dummy` under a name of its own, started here and stopped with this object; JACK
// clients of this process (JACK_DEFAULT_SERVER) reach it meanwhile.
class Server {
  public:
    // Throws std::runtime_error when the server does not come up within a few seconds.
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace jack_sound
