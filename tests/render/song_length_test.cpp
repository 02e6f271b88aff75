// A pass's length worked out from the tracks before the song plays, for the progress line: in
// ticks of the program's clock, the start's 4800 us until a tempo is set, then the tempo's
// share, to the end of the longest track.
#include <gtest/gtest.h>

#include "render/timing/song_length.h"

namespace render {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kEnd = {0xFF, 0x2F, 0x00};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RenderSongLength, FromEveryTracksEventsAndTempos) {
    const Bytes tempo_250000 = {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};  // a quarter note 0.25 s
    const Bytes note = {0x99, 0x26, 0x64};
    const struct {
        const char* name;
        std::vector<Bytes> tracks;
        std::int16_t division;
        std::optional<std::uint64_t> us;
    } cases[] = {
        {"no tempo: 4800 us a tick", {Bytes{0x00} + note + Bytes{0x64} + kEnd}, 96, 100 * 4800},
        {"a tempo at the start",
         {Bytes{0x00} + tempo_250000 + Bytes{0x81, 0x40} + note + Bytes{0x00} + kEnd},
         96,
         192 * (250000 / 96)},
        {"a tempo later, the longest track another",
         {Bytes{0x60} + tempo_250000 + Bytes{0x00} + kEnd,
          Bytes{0x00} + note + Bytes{0x83, 0x00, 0x26, 0x00, 0x00} + kEnd},
         96,
         96 * 4800 + 288 * (250000 / 96)},
        {"running status, a program change, sysex and text skipped",
         {Bytes{0x00, 0xC9, 0x05, 0x00} + note +
          Bytes{0x10, 0x26, 0x00, 0x10, 0xF0, 0x02, 0x7E, 0xF7, 0x10, 0xFF, 0x01, 0x02, 'h', 'i',
                0x10} +
          kEnd},
         96,
         64 * 4800},
        {"a track cut short counts to where it is cut",
         {Bytes{0x00} + note + Bytes{0x20, 0x99, 0x26}},
         96,
         32 * 4800},
        {"SMPTE time", {Bytes{0x10} + kEnd}, -7936, std::nullopt},
        {"no tracks", {}, 96, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongLength length;
        for (const Bytes& t : c.tracks) length.add_track(t);
        const std::optional<pc::sim::Time> got = length.length(c.division);
        ASSERT_EQ(got.has_value(), c.us.has_value());
        if (c.us) {
            EXPECT_EQ(*got, pc::sim::from_us(*c.us));
        }
    }
}

}  // namespace
}  // namespace render
