#include "song_model.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace render_test {
namespace {

constexpr std::uint32_t kCountedUs = 8334;

struct Event {
    enum Kind { kMessage, kTempo, kOther } kind;
    std::uint32_t tick;
    std::vector<std::uint8_t> message;
    std::uint32_t tempo = 0;
};

class Reader {
  public:
    Reader(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t end)
        : data_(data), at_(at), end_(end) {}
    [[nodiscard]] bool done() const { return at_ >= end_; }
    std::uint8_t peek() const { return done() ? 0 : data_[at_]; }
    std::uint8_t get() { return done() ? 0 : data_[at_++]; }
    std::uint32_t varlen() {
        std::uint32_t v = 0;
        std::uint8_t c;
        do {
            c = get();
            v = (v << 7) | (c & 0x7F);
        } while ((c & 0x80) != 0 && !done());
        return v;
    }
    void skip(std::uint32_t n) { at_ = std::min<std::size_t>(end_, at_ + n); }

  private:
    const std::vector<std::uint8_t>& data_;
    std::size_t at_, end_;
};

std::uint32_t be(const std::vector<std::uint8_t>& d, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | d.at(at + i);
    return v;
}

// One track's events in file order; running status follows every status byte, as the player's.
std::vector<Event> read_track(Reader r) {
    std::vector<Event> events;
    std::uint32_t tick = r.varlen();
    std::uint8_t running = 0;
    while (!r.done()) {
        std::uint8_t status = running;
        if (r.peek() & 0x80) running = status = r.get();
        const int high = status >> 4;
        if (high >= 0x8 && high <= 0xE) {
            std::vector<std::uint8_t> m = {status, r.get()};
            if (high != 0xC && high != 0xD) m.push_back(r.get());
            events.push_back({Event::kMessage, tick, m});
        } else if (status == 0xF0 || status == 0xF7) {
            r.skip(r.varlen());
            events.push_back({Event::kOther, tick, {}});
        } else if (status == 0xFF) {
            const std::uint8_t type = r.get();
            const std::uint32_t length = r.varlen();
            if (type == 0x51) {
                std::uint32_t tempo = 0;
                for (int i = 0; i < 3; ++i) tempo = (tempo << 8) | r.get();
                events.push_back({Event::kTempo, tick, {}, tempo});
                r.skip(length > 3 ? length - 3 : 0);
            } else {
                r.skip(length);
                events.push_back({Event::kOther, tick, {}});
            }
        } else {
            break;
        }
        if (r.done()) break;
        tick += r.varlen();
    }
    return events;
}

}  // namespace

long interrupt_at(double us_since_clock_start) {
    // The trace's times are cut to whole nanoseconds, so an interrupt's own time may read as a
    // hair before it.
    return static_cast<long>(std::floor((us_since_clock_start + 0.002) / kInterruptUs));
}

bool toggles_pad(const Dispatch& d) {
    const int kind = d.bytes[0] & 0xF0;
    return (d.bytes[0] & 0x0F) == 9 && (kind == 0x80 || kind == 0x90) && d.bytes[1] >= 27 &&
           d.bytes[1] <= 87;
}

Pass expected_pass(const std::string& song_path, std::uint32_t tick_us) {
    std::ifstream in(song_path, std::ios::binary);
    const std::vector<std::uint8_t> d{std::istreambuf_iterator<char>(in), {}};
    if (d.size() < 14 || be(d, 0, 4) != 0x4D546864) throw std::runtime_error("not a song");
    const auto division = static_cast<std::int16_t>(be(d, 12, 2));
    if (division <= 0) throw std::runtime_error("only songs counted in quarter notes");
    std::vector<std::vector<Event>> tracks;
    for (std::size_t at = 8 + be(d, 4, 4); at + 8 <= d.size();) {
        const std::uint32_t length = be(d, at + 4, 4);
        const std::size_t end = std::min<std::size_t>(d.size(), at + 8 + std::size_t{length});
        if (be(d, at, 4) == 0x4D54726B) tracks.push_back(read_track(Reader(d, at + 8, end)));
        at = end;
    }
    // At each interrupt the clock turns counted microseconds into ticks; then every event whose
    // tick has been reached goes out, track by track, and a tempo takes effect from the next one.
    std::vector<std::size_t> next(tracks.size(), 0);
    Pass out;
    std::uint32_t pending = 0, elapsed = 0;
    for (std::uint64_t interrupt = 0;; ++interrupt) {
        if (interrupt > 0) {
            pending += kCountedUs;
            if (pending > tick_us) {
                elapsed += pending / tick_us;
                pending %= tick_us;
            }
        }
        bool left = false;
        while (true) {
            std::uint32_t earliest = UINT32_MAX;
            for (std::size_t t = 0; t < tracks.size(); ++t)
                if (next[t] < tracks[t].size())
                    earliest = std::min(earliest, tracks[t][next[t]].tick);
            if (earliest == UINT32_MAX) break;
            left = true;
            if (earliest > elapsed) break;
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                for (; next[t] < tracks[t].size() && tracks[t][next[t]].tick == earliest;
                     ++next[t]) {
                    const Event& e = tracks[t][next[t]];
                    out.end_us = interrupt * kInterruptUs;
                    if (e.kind == Event::kTempo)
                        tick_us = std::max<std::uint32_t>(
                            1, e.tempo / static_cast<std::uint32_t>(division));
                    if (e.kind != Event::kMessage) continue;
                    const Dispatch dispatch{out.end_us, e.message};
                    const bool dropped = (e.message[0] & 0xEF) == 0x89 && !toggles_pad(dispatch);
                    if (!dropped) out.messages.push_back(dispatch);
                }
            }
        }
        if (!left) return out;
    }
}

}  // namespace render_test
