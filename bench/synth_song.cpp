#include "synth_song.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

struct TickedEvent {
    std::uint64_t tick;
    std::uint32_t tempo_us;           // a tempo change, else 0
    std::vector<std::uint8_t> bytes;  // a channel message, else empty
};

class Reader {
  public:
    Reader(const std::vector<std::uint8_t>& data, std::size_t pos, std::size_t end)
        : data_(data), pos_(pos), end_(end) {}
    bool done() const { return pos_ >= end_; }
    std::uint8_t byte() { return pos_ < end_ ? data_[pos_++] : 0; }
    std::uint32_t number() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && !done(); ++i) {
            const std::uint8_t b = byte();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return value;
    }
    void skip(std::uint32_t n) { pos_ = std::min<std::size_t>(end_, pos_ + n); }

  private:
    const std::vector<std::uint8_t>& data_;
    std::size_t pos_, end_;
};

void read_track(Reader in, std::vector<TickedEvent>& events) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!in.done()) {
        tick += in.number();
        std::uint8_t status = in.byte();
        if (status == 0xFF) {
            const std::uint8_t type = in.byte();
            const std::uint32_t length = in.number();
            std::uint32_t tempo = 0;
            if (type == 0x51 && length == 3) {
                for (int i = 0; i < 3; ++i) tempo = (tempo << 8) | in.byte();
            } else {
                in.skip(length);
            }
            events.push_back({tick, tempo, {}});
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            in.skip(in.number());
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (status < 0x80) {
            if (running == 0) return;
            bytes = {running, status};
        } else {
            running = status;
            bytes = {status, in.byte()};
        }
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) bytes.push_back(in.byte());
        events.push_back({tick, 0, std::move(bytes)});
    }
}

}  // namespace

TimedSong read_song_messages(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), {}};
    if (data.size() < 14 || !std::equal(data.begin(), data.begin() + 4, "MThd")) return {};
    const auto division = static_cast<std::int16_t>((data[12] << 8) | data[13]);  // SMPTE: not read
    if (division <= 0) return {};
    std::vector<TickedEvent> events;
    for (std::size_t pos = 8 + ((data[4] << 24) | (data[5] << 16) | (data[6] << 8) | data[7]);
         pos + 8 <= data.size();) {
        const std::size_t length =
            (data[pos + 4] << 24) | (data[pos + 5] << 16) | (data[pos + 6] << 8) | data[pos + 7];
        const std::size_t end = std::min(data.size(), pos + 8 + length);
        if (std::equal(data.begin() + pos, data.begin() + pos + 4, "MTrk"))
            read_track(Reader(data, pos + 8, end), events);
        pos = end;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TickedEvent& a, const TickedEvent& b) { return a.tick < b.tick; });
    TimedSong song;
    double seconds = 0;
    std::uint64_t last_tick = 0;
    double tick_seconds = 500000e-6 / division;
    for (TickedEvent& e : events) {
        seconds += static_cast<double>(e.tick - last_tick) * tick_seconds;
        last_tick = e.tick;
        if (e.tempo_us != 0) tick_seconds = e.tempo_us * 1e-6 / division;
        if (!e.bytes.empty()) song.messages.push_back({seconds, std::move(e.bytes)});
    }
    song.seconds = seconds;
    return song;
}
