#include "render/timing/song_length.h"

#include <algorithm>
#include <map>

#include "driver/base/state.h"
#include "smf/smf.h"

namespace render {
namespace {

// The tick length before a song sets a tempo, as the program's clock has it.
constexpr std::uint64_t kStartTickUs = START_TICK_US;

struct Track {
    std::uint64_t end_tick = 0;
    std::map<std::uint64_t, std::uint32_t> tempos;  // tick: microseconds a quarter note
};

// Reads the events to the end of the track, or to the first malformed one.
Track read(std::span<const std::uint8_t> bytes) {
    Track track;
    std::size_t at = 0;
    std::uint8_t status = 0;
    std::uint64_t tick = 0;
    while (at < bytes.size()) {
        const std::optional<std::uint32_t> delta = smf::read_number(bytes, at);
        if (!delta || at >= bytes.size()) break;
        tick += *delta;
        track.end_tick = tick;
        std::uint8_t first = bytes[at];
        if (first == 0xFF || first == 0xF0 || first == 0xF7) {
            ++at;
            if (first == 0xFF && at < bytes.size()) ++at;  // the meta event's type
            const std::uint8_t type = first == 0xFF ? bytes[at - 1] : 0;
            const std::optional<std::uint32_t> length = smf::read_number(bytes, at);
            if (!length || at + *length > bytes.size()) break;
            if (first == 0xFF && type == 0x2F) break;
            if (first == 0xFF && type == 0x51 && *length == 3)
                track.tempos[tick] = std::uint32_t{bytes[at]} << 16 |
                                     std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
            at += *length;
            continue;
        }
        if (first & 0x80) {
            status = first;
            ++at;
        }
        if (status == 0) break;
        const int kind = status & 0xF0;
        at += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }
    return track;
}

}  // namespace

bool SongLength::follow(const pc::mididrv::Call& call) {
    if (call.function == pc::mididrv::kHello) {
        track_calls_ = 0;
        clear();
    }
    if (call.function == pc::mididrv::kTrack) {
        ++track_calls_;
        if (call.data != nullptr)
            add_track({static_cast<const std::uint8_t*>(call.data), call.length});
    }
    return call.function == pc::mididrv::kTracksDone;
}

void SongLength::add_track(std::span<const std::uint8_t> events) {
    tracks_.emplace_back(events.begin(), events.end());
}

std::optional<pc::sim::Time> SongLength::length(std::int16_t division) const {
    if (division <= 0 || tracks_.empty()) return std::nullopt;
    std::uint64_t end = 0;
    std::map<std::uint64_t, std::uint32_t> tempos;
    for (const auto& bytes : tracks_) {
        const Track t = read(bytes);
        end = std::max(end, t.end_tick);
        for (const auto& [tick, tempo] : t.tempos) tempos.emplace(tick, tempo);
    }
    // Microseconds tick by tick, as the program's clock counts them: the start's tick length
    // until a tempo is set, then the tempo's whole share.
    std::uint64_t us = 0, tick = 0, tick_us = kStartTickUs;
    for (const auto& [at, tempo] : tempos) {
        if (at >= end) break;
        us += (at - tick) * tick_us;
        tick = at;
        tick_us = std::max<std::uint64_t>(1, tempo / static_cast<std::uint64_t>(division));
    }
    return pc::sim::from_us(us + (end - tick) * tick_us);
}

}  // namespace render
