/*
 * Lets a test thread play MIDI to other JACK clients and collect what they send and sound, while
 * JACK calls process on a thread of its own once a cycle. The test thread queues messages in due_
 * and polls until process has moved them to sent_. Those two are shared under a mutex that process
 * only tries, arriving MIDI crosses in a ring buffer, and sound crosses in a preallocated array
 * with an atomic count. Everything is placed by JACK's frame numbers, which lets onset_delays
 * compare sent messages with recorded sound.
 */
#include "jack_rig.h"

#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace kit_test {
namespace {

using namespace std::chrono_literals;

// A three-byte message takes four bytes here with its length, and the ring keeps one byte free, so
// 65536 bytes hold 16383 such messages between two calls of received.
constexpr std::size_t kArrivalBytes = 1 << 16;

// Given to JACK as both its error and its information handler, so that failed attempts to open a
// client print nothing.
void drop_message(const char*) {}

// Returns null on failure. The flags keep JACK from starting a server by itself and make a name
// already taken an error instead of a renamed client, since other programs look for the ports by
// this name.
jack_client_t* open_client(const std::string& server, const std::string& name) {
    jack_set_error_function(drop_message);
    jack_set_info_function(drop_message);
    jack_status_t status{};
    const auto options =
        static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName);
    // The server's name is a variadic argument, which JACK reads only because JackServerName is
    // among the options.
    return jack_client_open(name.c_str(), options, &status, server.c_str());
}

// Asks before it looks at the clock, so done runs at least once whatever the limit is, and can run
// once more just after the deadline.
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace

// The whole capture is allocated here, so the process thread never has to grow it: 30 seconds make
// 1,440,000 samples. With the default of 0 it stays empty and no sound is recorded.
JackClient::JackClient(const std::string& server, const std::string& name, double capture_seconds)
    : arrivals_(jack_ringbuffer_create(kArrivalBytes)),
      capture_(static_cast<std::size_t>(capture_seconds * JackServer::kSampleRate)) {
    // A server just started on a loaded machine may fail an opening it is too busy to finish.
    const bool opened = wait_until(
        [&] {
            client_ = open_client(server, name);
            return client_ != nullptr;
        },
        10s);
    if (!opened) {
        // A constructor that throws gets no destructor call, so both failure paths release by hand
        // what they hold.
        jack_ringbuffer_free(arrivals_);
        throw std::runtime_error("the JACK server took no client " + name);
    }
    out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    audio_ = jack_port_register(client_, "audio_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Activation comes last because process may run from that moment on, and it uses all three
    // ports.
    if (out_ == nullptr || in_ == nullptr || audio_ == nullptr ||
        jack_set_process_callback(client_, process, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        jack_ringbuffer_free(arrivals_);
        throw std::runtime_error("the JACK client " + name + " could not start");
    }
}

JackClient::~JackClient() {
    // Deactivating first stops the calls to process, which would otherwise still write to the ring
    // freed below.
    jack_deactivate(client_);
    jack_client_close(client_);
    jack_ringbuffer_free(arrivals_);
}

std::string JackClient::midi_out() const {
    return jack_port_name(out_);
}

std::string JackClient::midi_in() const {
    return jack_port_name(in_);
}

std::string JackClient::audio_in() const {
    return jack_port_name(audio_);
}

// A port can be seen before its client is active, and is not connected to until then.
bool JackClient::connect(const std::string& from, const std::string& to) {
    return wait_until(
        [&] {
            if (jack_port_by_name(client_, from.c_str()) == nullptr ||
                jack_port_by_name(client_, to.c_str()) == nullptr)
                return false;
            const int result = jack_connect(client_, from.c_str(), to.c_str());
            // An existing connection is what the caller wanted, so EEXIST counts as success.
            return result == 0 || result == EEXIST;
        },
        20s);
}

// The pattern must be in ascending frame order, because play_due looks only at the front of the
// queue. Starting two periods ahead leaves time to queue it: at frame 10,000 the pattern's frame 0
// falls on 10,512.
std::vector<Sent> JackClient::play(const std::vector<Timed>& pattern) {
    const std::uint64_t start = jack_frame_time(client_) + 2 * JackServer::kPeriodFrames;
    std::size_t before = 0;
    {
        std::lock_guard lock(mutex_);
        before = sent_.size();
        for (const Timed& t : pattern) due_.push_back({start + t.frame, t.bytes});
    }
    // play_due moves each message from due_ to sent_ under one hold of the mutex, so an empty
    // queue means that the whole pattern is in sent_.
    wait_until(
        [&] {
            std::lock_guard lock(mutex_);
            return due_.empty();
        },
        std::chrono::hours(1));
    std::lock_guard lock(mutex_);
    return {sent_.begin() + static_cast<std::ptrdiff_t>(before), sent_.end()};
}

Sent JackClient::send(const Bytes& bytes) {
    return play({{0, bytes}}).front();
}

std::vector<Bytes> JackClient::received() {
    // The ring allows a single reader, and the lock keeps it to one. The returned copy holds
    // everything since the client started, not just what is new.
    std::lock_guard lock(mutex_);
    unsigned char size = 0;
    while (jack_ringbuffer_read(arrivals_, reinterpret_cast<char*>(&size), 1) == 1) {
        Bytes message(size);
        jack_ringbuffer_read(arrivals_, reinterpret_cast<char*>(message.data()), size);
        received_.push_back(std::move(message));
    }
    return received_;
}

std::vector<float> JackClient::captured(std::uint64_t& first_frame) const {
    first_frame = capture_start_.load();
    // Pairs with the release store in record: the samples below this count are completely written.
    const std::size_t count = captured_.load(std::memory_order_acquire);
    return {capture_.begin(), capture_.begin() + static_cast<std::ptrdiff_t>(count)};
}

int JackClient::process(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<JackClient*>(self);
    const std::uint64_t cycle_start = jack_last_frame_time(client.client_);
    client.record(frames, cycle_start);
    client.take_midi(frames);
    // JACK does not empty a MIDI output buffer between cycles, so this is needed even when nothing
    // is due or the lock is not free.
    jack_midi_clear_buffer(jack_port_get_buffer(client.out_, frames));
    std::unique_lock lock(client.mutex_, std::try_to_lock);
    if (lock.owns_lock()) client.play_due(frames, cycle_start);  // else in the next cycle
    return 0;
}

// Needs mutex_ held. In a cycle of 256 frames from 1000, a message for 1100 goes at offset 100, an
// overdue one for 990 at offset 0, and one for 1256 waits for the next cycle.
void JackClient::play_due(jack_nframes_t frames, std::uint64_t cycle_start) {
    void* buffer = jack_port_get_buffer(out_, frames);
    const auto now = std::chrono::steady_clock::now();
    while (!due_.empty() && due_.front().frame < cycle_start + frames) {
        const Timed& t = due_.front();
        const std::uint64_t offset = t.frame > cycle_start ? t.frame - cycle_start : 0;
        jack_midi_event_write(buffer, static_cast<jack_nframes_t>(offset), t.bytes.data(),
                              t.bytes.size());
        // Turns the offset into time: 100 frames at 48 kHz are about 2.08 ms after now.
        const auto late = std::chrono::nanoseconds(
            static_cast<long long>(1e9 * static_cast<double>(offset) / JackServer::kSampleRate));
        // Keeps the frame the message really went at, which for an overdue one is later than the
        // frame asked for.
        sent_.push_back({cycle_start + offset, now + late, t.bytes});
        due_.pop_front();
    }
}

// Every cycle, whatever the test thread holds: what arrives is kept as a length byte and the
// message, in a ring the test thread empties.
void JackClient::take_midi(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(in_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        // A longer message would not fit the single length byte.
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size > 255) continue;
        // Checked for length and message together, so the ring never holds part of one; when it is
        // full, the rest of this cycle's messages are dropped.
        if (jack_ringbuffer_write_space(arrivals_) < event.size + 1) return;
        const auto size = static_cast<char>(event.size);
        jack_ringbuffer_write(arrivals_, &size, 1);
        jack_ringbuffer_write(arrivals_, reinterpret_cast<const char*>(event.buffer), event.size);
    }
}

// Each cycle's samples go where its frames fall, so that a cycle the client missed (the server
// fell behind) leaves silence instead of moving later sound earlier.
void JackClient::record(jack_nframes_t frames, std::uint64_t cycle_start) {
    if (capture_.empty()) return;
    std::size_t end = captured_.load(std::memory_order_relaxed);
    if (!capture_started_) {
        capture_start_.store(cycle_start);
        capture_started_ = true;
    }
    // With a capture begun at frame 5000 and 256 samples in it, a cycle at 5512 gives 512: samples
    // 256 to 511 become silence and the new ones start at 512.
    const std::uint64_t at = cycle_start - capture_start_.load();
    if (at >= capture_.size()) return;
    std::fill(capture_.begin() + static_cast<std::ptrdiff_t>(end),
              capture_.begin() + static_cast<std::ptrdiff_t>(std::max<std::uint64_t>(at, end)),
              0.0f);
    // Cuts the last cycle to the room that is left.
    const std::size_t count = std::min<std::size_t>(frames, capture_.size() - at);
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(audio_, frames));
    std::copy(samples, samples + count, capture_.begin() + static_cast<std::ptrdiff_t>(at));
    end = std::max<std::size_t>(end, at + count);
    captured_.store(end, std::memory_order_release);
}

// Gives one entry per hit, in the order of hits. With first_frame 1000 and a hit at 1100, a first
// loud sample at index 150 is frame 1150, a delay of 50.
std::vector<long long> onset_delays(const std::vector<float>& sound, std::uint64_t first_frame,
                                    const std::vector<Sent>& hits, float threshold,
                                    std::uint64_t window) {
    std::vector<long long> delays;
    for (const Sent& hit : hits) {
        long long delay = -1;
        for (std::uint64_t f = hit.frame; f < hit.frame + window && delay < 0; ++f) {
            // Frames outside the recording are passed over; the first test also keeps the unsigned
            // subtraction from wrapping.
            if (f < first_frame || f - first_frame >= sound.size()) continue;
            if (std::fabs(sound[f - first_frame]) >= threshold)
                delay = static_cast<long long>(f - hit.frame);
        }
        delays.push_back(delay);
    }
    return delays;
}

}  // namespace kit_test
