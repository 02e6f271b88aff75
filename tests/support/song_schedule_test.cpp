// The reference model that other tests compare the program with, against schedules worked out by
// hand: a wrong model would let a wrong program pass.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/song_schedule.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::Bytes;

struct Case {
    const char* what;
    std::int16_t division;
    std::vector<Bytes> tracks;
    std::vector<std::uint64_t> interrupts;  // of the channel messages, in order
    std::uint64_t last_interrupt;
};

// At 4800 us a tick, interrupts of 8334 us reach ticks 1, 3, 5, 6, 8, 10, ...
const Case kCases[] = {
    {"ticks at the start length",
     96,
     {{0x01, 0x99, 36, 100, 0x06, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00}},
     {1, 5},
     5},
    {"running status, two tracks at one tick, the track order kept",
     96,
     {{0x03, 0x99, 36, 100, 0x00, 38, 100, 0x00, 0xFF, 0x2F, 0x00},
      {0x03, 0xC0, 5, 0x00, 0xFF, 0x2F, 0x00}},
     {2, 2, 2},
     2},
    // 250,000 us a quarter at division 100: 2500 us a tick from the tempo's own interrupt on,
    // so ticks 3, 6 and 10 are reached (at 4800 us tick 7 would come at interrupt 5).
    {"a tempo takes effect at once",
     100,
     {{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x07, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00}},
     {3},
     3},
    // 25 frames of 40 ticks: 1000 us a tick, whatever the tempo says.
    {"SMPTE frames ignore the tempo",
     static_cast<std::int16_t>(0xE728),
     {{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x81, 0x00, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00}},
     {16},
     16},
    {"a track cut short ends where its bytes do", 96, {{0x01, 0x99, 36}}, {1}, 1},
};

TEST(SongSchedule, MatchesTheClockWorkedOutByHand) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto schedule = test_support::schedule({c.division, c.tracks}, 1000);
        ASSERT_TRUE(schedule);
        std::vector<std::uint64_t> interrupts;
        for (const auto& due : schedule->messages) interrupts.push_back(due.interrupt);
        EXPECT_EQ(interrupts, c.interrupts);
        EXPECT_EQ(schedule->last_interrupt, c.last_interrupt);
    }
}

TEST(SongSchedule, ReadsTheSongsTheTestsMake) {
    const test_support::TempDir dir;
    dir.write("roll.mid", test_support::smf::drum_roll());
    const auto song = test_support::read_song_file(dir.path("roll.mid"));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->division, 96);
    const auto schedule = test_support::schedule(*song, 100'000);
    ASSERT_TRUE(schedule);
    ASSERT_EQ(schedule->messages.size(), 2u * 61);
    EXPECT_EQ(schedule->messages.front().message, (Bytes{0x99, 27, 100}));
    EXPECT_EQ(schedule->messages.back().message, (Bytes{0x89, 87, 0}));
    // 61 × 96 ticks of 4800 us, about 28 s.
    EXPECT_NEAR(test_support::interrupt_us(schedule->last_interrupt), 61 * 96 * 4800.0, 8334);
    EXPECT_FALSE(test_support::schedule(*song, 10));
}

}  // namespace
