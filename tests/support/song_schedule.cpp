/*
 * Works out when each message of a MIDI file is due by stepping a simulated timer clock over its
 * events. read_song_file cuts the file into track bodies, song_events decodes each body into
 * events with absolute ticks and merges them, and schedule counts interrupts until each event's
 * tick is reached. Calls share no state, so one song can be scheduled again with another limit.
 */
#include "tests/support/song_schedule.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace test_support {
namespace {

// Reads big-endian, the first byte ending up highest. Nothing is checked here: the caller keeps
// `at + bytes` within the vector and `bytes` at 4 or less.
std::uint32_t be(const Bytes& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | b[at + i];
    return value;
}

bool has_id(const Bytes& b, std::size_t at, std::string_view id) {
    return std::equal(id.begin(), id.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// One track's bytes as the player reads them: past the end every byte is 0.
class TrackBytes {
  public:
    explicit TrackBytes(const Bytes& bytes) : bytes_(bytes) {}
    [[nodiscard]] bool at_end() const { return at_ >= bytes_.size(); }
    [[nodiscard]] bool cut_short() const { return cut_short_; }
    [[nodiscard]] bool next_is_status() const { return !at_end() && (bytes_[at_] & 0x80) != 0; }
    std::uint8_t take() {
        if (at_end()) {
            cut_short_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    // Seven bits a byte, high bit set on all but the last: 0x81 0x00 gives 128. Past the end
    // take() gives 0, whose clear high bit ends the loop.
    std::uint32_t number() {
        std::uint32_t value = 0;
        std::uint8_t byte = 0;
        do {
            byte = take();
            value = (value << 7) | (byte & 0x7F);
        } while ((byte & 0x80) != 0);
        return value;
    }
    // `at_` never passes the size, so the subtraction cannot wrap.
    void skip(std::uint32_t count) {
        if (count > bytes_.size() - at_) cut_short_ = true;
        at_ += std::min<std::size_t>(count, bytes_.size() - at_);
    }

  private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
    bool cut_short_ = false;
};

// An event cut short is still recorded before the loop stops: 0x99, 36 at the end becomes 0x99,
// 36, 0.
void read_track(TrackBytes in, std::size_t track, std::vector<SongEvent>& events) {
    std::uint64_t tick = in.number();
    std::uint8_t status = 0;
    while (!in.at_end() && !in.cut_short()) {
        // A data byte here leaves the previous status in force. Before any status it is 0, which
        // ends the track below.
        if (in.next_is_status()) status = in.take();
        SongEvent event{tick, track, std::nullopt, {}};
        const int kind = status >> 4;
        if (kind >= 0x8 && kind <= 0xE) {
            event.message = {status, in.take()};
            if (kind != 0xC && kind != 0xD) event.message.push_back(in.take());
        } else if (status == 0xF0 || status == 0xF7) {
            in.skip(in.number());
        } else if (status == 0xFF) {
            const std::uint8_t type = in.take();
            const std::uint32_t length = in.number();
            if (type == 0x51) {
                std::uint32_t tempo = 0;
                for (int i = 0; i < 3; ++i) tempo = (tempo << 8) | in.take();
                event.tempo = tempo;
                // The guard keeps the unsigned subtraction from wrapping when the length is under
                // 3.
                in.skip(length > 3 ? length - 3 : 0);
            } else {
                in.skip(length);
            }
        } else {
            // Without a known status the length of the event is unknown, so the rest of the track
            // is given up; events already read stay.
            return;
        }
        events.push_back(std::move(event));
        tick += in.number();
    }
}

// The high byte is the negated frame rate, the low byte the ticks per frame: 0xE728 gives 25 and
// 40, so 1,000,000 / 1000 = 1000. A zero product falls back to the start length instead of
// dividing by it.
std::uint32_t smpte_tick_us(std::int16_t division) {
    const int frames = -static_cast<std::int8_t>(static_cast<std::uint16_t>(division) >> 8) & 0x7F;
    const int ticks = division & 0x7F;
    return frames * ticks == 0 ? kStartTickUs
                               : 1'000'000u / static_cast<std::uint32_t>(frames * ticks);
}

}  // namespace

double interrupt_us(std::uint64_t interrupt) {
    return static_cast<double>(interrupt) * kRaisedTimerDivisor * 1e6 / kTimerInputHz;
}

std::optional<SongFile> read_song_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes b{std::istreambuf_iterator<char>(in), {}};
    // 14 bytes cover the chunk's id, its length and three 16-bit fields, so the division at offset
    // 12 can be read.
    if (b.size() < 14 || !has_id(b, 0, "MThd")) return std::nullopt;
    SongFile song;
    song.division = static_cast<std::int16_t>(be(b, 12, 2));
    for (std::size_t at = 8 + std::size_t{be(b, 4, 4)}; at + 8 <= b.size();) {
        const std::size_t body = at + 8;
        const std::size_t length = std::min<std::size_t>(be(b, at + 4, 4), b.size() - body);
        if (has_id(b, at, "MTrk"))
            song.tracks.emplace_back(b.begin() + body, b.begin() + body + length);
        // Moves on by at least the 8 header bytes, so even an empty chunk cannot stall the loop.
        at = body + length;
    }
    return song;
}

std::vector<SongEvent> song_events(const SongFile& song) {
    std::vector<SongEvent> events;
    for (std::size_t t = 0; t < song.tracks.size(); ++t)
        read_track(TrackBytes(song.tracks[t]), t, events);
    // Stability matters: events of one track at one tick compare equal and must keep their file
    // order.
    std::stable_sort(events.begin(), events.end(), [](const SongEvent& a, const SongEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    return events;
}

std::optional<Schedule> schedule(const SongFile& song, std::uint64_t most_interrupts) {
    const std::int16_t division = song.division;
    std::uint32_t tick_us = division < 0 ? smpte_tick_us(division) : kStartTickUs;
    std::uint64_t interrupt = 0, pending = 0, elapsed = 0;
    Schedule out;
    for (SongEvent& e : song_events(song)) {
        while (elapsed < e.tick) {
            if (++interrupt > most_interrupts) return std::nullopt;
            pending += kCountedUsPerInterrupt;
            // Strictly more: a remainder equal to one tick waits for the next interrupt. At 4800,
            // interrupt 1 turns over one tick and leaves 3534; interrupt 2 makes 11868, two more
            // ticks, 2268 left.
            if (pending > tick_us) {
                elapsed += pending / tick_us;
                pending %= tick_us;
            }
        }
        if (!e.message.empty()) {
            out.messages.push_back({interrupt, std::move(e.message)});
        } else if (e.tempo && division > 0) {
            // At least 1, since the clock divides by it. Microseconds already pending are kept and
            // count towards the new length.
            tick_us = std::max<std::uint32_t>(1, *e.tempo / static_cast<std::uint32_t>(division));
        }
    }
    out.last_interrupt = interrupt;
    return out;
}

// The message must not be empty, and a note message needs its second byte. Only note-on and
// note-off on channel nibble 9 are filtered.
bool reaches_the_driver(const Bytes& message) {
    const int kind = message[0] >> 4;
    if ((kind != 0x8 && kind != 0x9) || (message[0] & 0x0F) != 9) return true;
    return message[1] >= 27 && message[1] <= 87;
}

}  // namespace test_support
