/*
 * Walks a track's event bytes and collects the presets its notes and program changes call for.
 * note_track_use alternates delta times and events, while read_event follows the running status
 * and each channel's bank. That state starts afresh with every track, but the presets add up in
 * the caller's SongUse.
 */
#include "pc/mididrv/track_use.h"

#include <array>
#include <cstddef>
#include <optional>

#include "smf/smf.h"

namespace pc::mididrv {
namespace {

constexpr int kChannels = 16;
constexpr std::uint8_t kBankSelect = 0;

class TrackReader {
  public:
    explicit TrackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    [[nodiscard]] bool at_end() const { return pos_ >= bytes_.size(); }
    std::optional<std::uint8_t> next() {
        if (at_end()) return std::nullopt;
        return bytes_[pos_++];
    }
    std::optional<std::uint32_t> number() { return smf::read_number(bytes_, pos_); }
    bool skip(std::uint32_t count) {
        // Compared with what is left, because pos_ + count could wrap where size_t has 32 bits.
        if (count > bytes_.size() - pos_) return false;
        pos_ += count;
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

struct ChannelState {
    int bank = 0;
    bool program_seen = false;
};

// Reads one event after its delta time; false when the track is malformed.
bool read_event(TrackReader& in, std::uint8_t& running, std::array<ChannelState, kChannels>& ch,
                SongUse& use) {
    auto first = in.next();
    if (!first) return false;
    std::uint8_t status = *first;
    if (status == 0xFF) {
        if (!in.next()) return false;
        const auto length = in.number();
        return length && in.skip(*length);
    }
    if (status == 0xF0 || status == 0xF7) {
        const auto length = in.number();
        return length && in.skip(*length);
    }
    std::optional<std::uint8_t> data1;
    // Running status: after 90 3C 40, an event that starts with 3E is another note-on, and 3E is
    // already its first data byte. Zero means no status has come yet.
    if (status < 0x80) {
        if (running == 0) return false;
        data1 = status;
        status = running;
    } else if (status < 0xF0) {
        running = status;
        data1 = in.next();
    } else {
        return false;
    }
    if (!data1) return false;
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    // Program change and channel pressure have one data byte; the 0 stands in for the second so
    // that the check below passes.
    const bool two_data = kind != 0xC0 && kind != 0xD0;
    std::optional<std::uint8_t> data2 = two_data ? in.next() : std::uint8_t{0};
    if (!data2) return false;
    ChannelState& state = ch[channel];
    const int bank = channel == kDrumChannel ? kDrumBank : state.bank;
    if (kind == 0xC0) {
        state.program_seen = true;
        use.presets.insert({bank, *data1 & 0x7F});
    } else if (kind == 0xB0 && *data1 == kBankSelect) {
        // Adds no preset by itself: B0 00 08 followed by C0 05 adds bank 8, program 5.
        state.bank = *data2 & 0x7F;
    } else if (kind == 0x90 && *data2 != 0 && !state.program_seen) {
        // A note-on with velocity 0 is a note-off and selects nothing.
        use.presets.insert({bank, 0});
    }
    return true;
}

}  // namespace

void note_track_use(std::span<const std::uint8_t> track, SongUse& use) {
    TrackReader in(track);
    std::uint8_t running = 0;
    std::array<ChannelState, kChannels> channels{};
    while (!in.at_end()) {
        if (!in.number() || !read_event(in, running, channels, use)) return;
    }
}

}  // namespace pc::mididrv
