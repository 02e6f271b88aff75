/*
 * Reads a type of MIDI file strictly enough for tests to compare it event by event, and finds the
 * temporary file kept beside a recording that is still open. One cursor moves forward through the
 * whole file in memory, so header fields, track length and events must be read in file order.
 * Malformed input throws std::runtime_error, which only the event count turns into zero.
 */
#include "smf.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "smf/smf.h"

namespace kit_test {
namespace {

class Reader {
  public:
    explicit Reader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint8_t byte() {
        if (at_ >= bytes_.size()) throw std::runtime_error("the file ends early");
        return bytes_[at_++];
    }
    // Big-endian: the bytes 01 E0 give 1 * 256 + 224 = 480. A count above 4 would push the first
    // bytes out of the value.
    std::uint32_t be(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | byte();
        return value;
    }
    std::uint32_t varlen() {
        const std::optional<std::uint32_t> value = smf::read_number(bytes_, at_);
        if (!value) throw std::runtime_error("the file ends early, or a number runs past 4 bytes");
        return *value;
    }
    void expect(const char* id) {
        for (int i = 0; i < 4; ++i)
            if (byte() != static_cast<std::uint8_t>(id[i]))
                throw std::runtime_error(std::string("no ") + id + " chunk");
    }
    [[nodiscard]] std::size_t at() const { return at_; }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Program change (C0) and channel pressure (D0) carry one data byte, the other channel messages
// two. The low four bits are the channel and play no part.
constexpr int data_bytes(std::uint8_t status) {
    return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
}

}  // namespace

SongFile read_song_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    Reader r({std::istreambuf_iterator<char>(in), {}});
    SongFile song;
    r.expect("MThd");
    if (r.be(4) != 6) throw std::runtime_error("a header of the wrong length");
    song.format = static_cast<int>(r.be(2));
    song.tracks = static_cast<int>(r.be(2));
    song.division = static_cast<int>(r.be(2));
    r.expect("MTrk");
    const std::size_t end = r.be(4) + r.at();
    std::uint32_t tick = 0;
    while (r.at() < end && !song.ends_properly) {
        // Added before the kind of event is known, so the delta of a meta event counts too. A gap
        // of 270,000,000 ticks can thus arrive as 268,435,455 and then 1,564,545.
        tick += r.varlen();
        const std::uint8_t status = r.byte();
        if (status == 0xFF) {
            const std::uint8_t type = r.byte();
            const std::uint32_t length = r.varlen();
            std::uint32_t value = 0;
            // A longer payload is still consumed in full, but only its last four bytes stay in
            // value. A tempo of 07 A1 20 gives 500,000.
            for (std::uint32_t i = 0; i < length; ++i) value = value << 8 | r.byte();
            if (type == 0x51) song.tempo_us = value;
            song.ends_properly = type == 0x2F && r.at() == end;
            if (type == 0x2F) song.end_tick = tick;
        } else if (status >= 0x80 && status < 0xF0) {
            Event e{tick, {status}};
            for (int i = 0; i < data_bytes(status); ++i) e.bytes.push_back(r.byte());
            song.events.push_back(std::move(e));
        } else {
            // A data byte where a status belongs lands here as well, so running status is refused.
            throw std::runtime_error("an event that is neither a channel message nor meta");
        }
    }
    if (r.at() != r.size()) throw std::runtime_error("bytes after the track");
    return song;
}

std::filesystem::path being_kept(const std::filesystem::path& path) {
    const std::string file_name = path.filename().string();
    const std::string prefix = "." + file_name + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        // For session.mid the prefix has 13 characters, so only names of exactly 19 match.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) return entry.path();
    }
    return {};
}

std::size_t events_so_far(const std::filesystem::path& path) {
    const std::filesystem::path kept = being_kept(path);
    if (kept.empty()) return 0;
    try {
        return read_song_file(kept).events.size();
    } catch (const std::runtime_error&) {
        // A file caught half written counts as no events, the same answer as no file.
        return 0;
    }
}

}  // namespace kit_test
