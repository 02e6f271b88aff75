// A JACK server of a test's own, on its dummy backend (no sound card), and a client in it that
// plays MIDI to other clients at chosen frames, takes the MIDI they send, and records the sound
// they make.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/jack_server.h"

namespace kit_test {

using Bytes = std::vector<std::uint8_t>;

// The kit tests' server: 48 kHz, in periods of 256 frames.
class JackServer : public test_support::JackServer {
  public:
    inline static constexpr int kSampleRate = 48000;
    inline static constexpr int kPeriodFrames = 256;

    explicit JackServer(
        test_support::LateClients late_clients = test_support::LateClients::kAwaited)
        : test_support::JackServer(kSampleRate, kPeriodFrames, late_clients) {}
};

// A message that went out, with the frame it went at and the time on the monotonic clock.
struct Sent {
    std::uint64_t frame = 0;
    std::chrono::steady_clock::time_point time;
    Bytes bytes;
};

// A message of a pattern, `frame` frames after the pattern starts.
struct Timed {
    std::uint64_t frame;
    Bytes bytes;
};

class JackClient {
  public:
    // Throws std::runtime_error when the server does not take the client.
    JackClient(const std::string& server, const std::string& name, double capture_seconds = 0);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // The full names of the client's ports.
    [[nodiscard]] std::string midi_out() const;
    [[nodiscard]] std::string midi_in() const;
    [[nodiscard]] std::string audio_in() const;

    // Connects as soon as both ports can be (up to 20 s); false when they never could.
    bool connect(const std::string& from, const std::string& to);

    // Plays the pattern from the next cycle but one; returns when all of it went out.
    std::vector<Sent> play(const std::vector<Timed>& pattern);
    // One message at the start of the next cycle.
    Sent send(const Bytes& bytes);

    // True once some port is connected to the client's MIDI input.
    [[nodiscard]] bool midi_in_connected() const { return jack_port_connected(in_) > 0; }
    // The MIDI received so far, whole messages in order.
    [[nodiscard]] std::vector<Bytes> received();
    // The sound recorded so far on the audio input, one sample a frame, and the frame of the
    // first sample.
    [[nodiscard]] std::vector<float> captured(std::uint64_t& first_frame) const;

  private:
    static int process(jack_nframes_t frames, void* self);
    void play_due(jack_nframes_t frames, std::uint64_t cycle_start);
    void take_midi(jack_nframes_t frames);
    void record(jack_nframes_t frames, std::uint64_t cycle_start);

    jack_client_t* client_ = nullptr;
    jack_port_t *out_ = nullptr, *in_ = nullptr, *audio_ = nullptr;

    std::mutex mutex_;  // the process thread only ever tries it
    std::deque<Timed> due_;
    std::vector<Sent> sent_;
    jack_ringbuffer_t* arrivals_;  // from the process thread, never waiting
    std::vector<Bytes> received_;

    std::vector<float> capture_;
    std::atomic<std::size_t> captured_{0};
    std::atomic<std::uint64_t> capture_start_{0};
    bool capture_started_ = false;  // the process thread's own
};

// For each hit, the frames from it to the sound's onset: the first sample at or after the hit
// whose magnitude reaches `threshold`, searched `window` frames on; -1 when none does.
[[nodiscard]] std::vector<long long> onset_delays(const std::vector<float>& sound,
                                                  std::uint64_t first_frame,
                                                  const std::vector<Sent>& hits, float threshold,
                                                  std::uint64_t window);

}  // namespace kit_test
