/*
 * Gathers messages into a track body held in memory and rebuilds the entire file from it at each
 * save. add() turns arrival times into delta times; keep() and finish() both save through write(),
 * which wraps the body with midi_file(). The first failure stays in error_, ends further saves and
 * makes finish() throw.
 */
#include "kit/recording.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "smf/smf.h"

namespace kit {
namespace {

std::runtime_error failure(const std::string& path) {
    return std::runtime_error(path + ": " + std::strerror(errno));
}

// A delta time longer than the largest number a reader takes (about 74 hours of ticks) is
// spread over empty text events, which players pass over.
void put_delta(std::vector<std::uint8_t>& track, std::uint32_t delta) {
    // A delta of kLargestNumber + 5 becomes kLargestNumber, an empty text event, then 5; one of
    // exactly kLargestNumber needs no filler.
    for (; delta > smf::kLargestNumber; delta -= smf::kLargestNumber) {
        smf::put_number(track, smf::kLargestNumber);
        track.insert(track.end(), {0xFF, 0x01, 0x00});
    }
    smf::put_number(track, delta);
}

}  // namespace

std::vector<std::uint8_t> midi_file(const std::vector<std::uint8_t>& events,
                                    std::uint32_t end_delta) {
    // 500'000 microseconds over 500 ticks makes a tick one millisecond, so tick_at() needs no
    // scaling.
    std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03};
    smf::put_be(track, kMicrosecondsPerQuarter, 3);
    track.insert(track.end(), events.begin(), events.end());
    put_delta(track, end_delta);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    return smf::file(0, kTicksPerQuarter, {track});  // format 0: one track
}

SessionRecording::SessionRecording(const std::string& path) : file_(path) {}

std::uint32_t SessionRecording::tick_at(Clock::time_point t) const {
    const auto since_first =
        std::chrono::duration_cast<std::chrono::milliseconds>(t - first_).count();
    // A time before the last message's is held at last_tick_, so the callers' unsigned subtraction
    // gives 0 instead of wrapping.
    return static_cast<std::uint32_t>(
        std::clamp<long long>(since_first, last_tick_, std::numeric_limits<std::uint32_t>::max()));
}

void SessionRecording::add(const Arrival& message) {
    if (!started_) first_ = message.time;
    started_ = true;
    const std::uint32_t tick = tick_at(message.time);
    put_delta(events_, tick - last_tick_);
    last_tick_ = tick;
    events_.insert(events_.end(), message.bytes.begin(), message.bytes.end());
    unsaved_ = true;
}

bool SessionRecording::write(Clock::time_point ended) {
    const std::uint32_t end_delta = started_ ? tick_at(ended) - last_tick_ : 0;
    const std::vector<std::uint8_t> file = midi_file(events_, end_delta);
    std::FILE* f = file_.stream();
    errno = 0;
    if (f == nullptr) return false;
    if (!file_.straight() && std::fseek(f, 0, SEEK_SET) != 0) return false;
    if (std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fflush(f) != 0)
        return false;
    // Cuts off what a longer earlier save left past the new end.
    return file_.straight() || ftruncate(fileno(f), static_cast<off_t>(file.size())) == 0;
}

void SessionRecording::keep(Clock::time_point now) {
    // Straight output would get another whole copy of the file at each save, so it waits for
    // finish().
    if (file_.straight() || !unsaved_ || error_ != 0 || now - saved_ < std::chrono::seconds(1))
        return;
    if (!write(now)) error_ = errno != 0 ? errno : EIO;
    unsaved_ = false;
    saved_ = now;
}

void SessionRecording::finish(Clock::time_point ended) {
    const bool written = error_ == 0 && write(ended);
    if (error_ == 0 && !written) error_ = errno != 0 ? errno : EIO;
    // A recording that could not be written whole does not replace the file.
    if (error_ == 0 && !file_.commit()) error_ = errno;
    if (error_ == 0) return;
    // failure() words its reason from errno, which may have changed since keep() stored the error.
    errno = error_;
    throw failure(file_.path());
}

}  // namespace kit
