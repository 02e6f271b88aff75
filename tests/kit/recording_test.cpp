// The session's file and its latency summary, without a MIDI system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "../picture/fixtures.h"
#include "kit/latency.h"
#include "kit/recording.h"
#include "smf.h"
#include "tests/support/bytes.h"

namespace {

using namespace std::chrono_literals;
using kit::Arrival;

const kit::Clock::time_point kStart{10h};

TEST(SessionRecording, HoldsEveryMessageAtItsArrivalCountedFromTheFirst) {
    const fixtures::TempDir dir;
    const auto path = dir.path() / "session.mid";
    const std::vector<Arrival> played = {
        {kStart, {0x99, 36, 100}},
        {kStart + 250ms, {0x89, 36, 64}},
        {kStart + 250ms + 700us, {0xC0, 5}},       // rounds down to the same millisecond
        {kStart + 20s + 3ms, {0xE0, 0x00, 0x40}},  // a delta of more than one byte
    };
    kit::SessionRecording recording(path.string());
    for (const Arrival& a : played) recording.add(a);
    recording.finish(kStart + 21s);

    const kit_test::SongFile song = kit_test::read_song_file(path);
    EXPECT_EQ(song.format, 0);
    EXPECT_EQ(song.tracks, 1);
    EXPECT_TRUE(song.ends_properly);
    EXPECT_EQ(song.end_tick, 21'000u);  // the session's end
    // One tick a millisecond.
    EXPECT_EQ(song.tempo_us * 1000 / static_cast<std::uint32_t>(song.division), 1'000'000u);
    ASSERT_EQ(song.events.size(), played.size());
    const std::uint32_t ticks[] = {0, 250, 250, 20'003};
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(song.events[i].tick, ticks[i]) << i;
        EXPECT_EQ(song.events[i].bytes, played[i].bytes) << i;
    }
}

// The file named is not touched until the session ends: what was played so far is kept in a
// temporary file beside it, which the end puts in place.
TEST(SessionRecording, IsWrittenOverNowAndThenSoThatACutShortSessionLeavesWhatWasPlayed) {
    const fixtures::TempDir dir;
    const auto path = dir.path() / "session.mid";
    std::ofstream(path) << "an earlier take";
    kit::SessionRecording recording(path.string());
    const std::filesystem::path kept = kit_test::being_kept(path);
    ASSERT_FALSE(kept.empty());
    recording.add({kStart, {0x99, 36, 100}});
    recording.keep(kStart + 10ms);
    EXPECT_EQ(kit_test::read_song_file(kept).events.size(), 1u);
    recording.add({kStart + 500ms, {0x89, 36, 64}});
    recording.keep(kStart + 600ms);  // within a second of the last time
    EXPECT_EQ(kit_test::read_song_file(kept).events.size(), 1u);
    recording.keep(kStart + 1100ms);
    const kit_test::SongFile song = kit_test::read_song_file(kept);
    EXPECT_EQ(song.events.size(), 2u);
    EXPECT_TRUE(song.ends_properly);
    EXPECT_EQ(song.end_tick, 1100u);
    EXPECT_EQ(test_support::read_file(path).size(), 15u) << "the earlier take is still there";
    recording.finish(kStart + 1200ms);  // shorter than what it writes over
    EXPECT_EQ(kit_test::read_song_file(path).end_tick, 1200u);
    EXPECT_TRUE(kit_test::being_kept(path).empty());
}

// A session that fails before its end (here: the recording given up) leaves the file as it was
// and no temporary file.
TEST(SessionRecording, GivenUpLeavesTheFileAsItWas) {
    const fixtures::TempDir dir;
    const auto path = dir.path() / "take1.mid";
    std::ofstream(path) << "an earlier take";
    {
        kit::SessionRecording recording(path.string());
        recording.add({kStart, {0x99, 36, 100}});
        recording.keep(kStart + 10ms);
    }
    EXPECT_EQ(test_support::read_file(path).size(), 15u);
    EXPECT_TRUE(kit_test::being_kept(path).empty());
}

// Gaps longer than the largest delta time a reader takes (0FFFFFFFh ticks, about 74.6 hours):
// the file still reads, every time exact, the session's end included.
TEST(SessionRecording, GapsOfDaysLeaveAReadableFileWithEveryTimeExact) {
    const fixtures::TempDir dir;
    const auto path = dir.path() / "long.mid";
    kit::SessionRecording recording(path.string());
    recording.add({kStart, {0x99, 36, 100}});
    recording.add({kStart + 75h, {0x89, 36, 64}});  // 270,000,000 ticks: two deltas
    recording.add({kStart + 75h + 1ms, {0x99, 38, 90}});
    recording.finish(kStart + 75h + 1ms + 160h);  // 576,000,000 ticks on: three
    const kit_test::SongFile song = kit_test::read_song_file(path);
    EXPECT_TRUE(song.ends_properly);
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(song.events[1].tick, 270'000'000u);
    EXPECT_EQ(song.events[2].tick, 270'000'001u);
    EXPECT_EQ(song.end_tick, 846'000'001u);
}

TEST(SessionRecording, AnEmptySessionIsAPlayableFile) {
    const fixtures::TempDir dir;
    const auto path = dir.path() / "empty.mid";
    kit::SessionRecording(path.string()).finish(kStart);
    const kit_test::SongFile song = kit_test::read_song_file(path);
    EXPECT_TRUE(song.ends_properly);
    EXPECT_TRUE(song.events.empty());
}

TEST(SessionRecording, SaysWhyAFileCannotBeMadeOrWritten) {
    const fixtures::TempDir dir;
    EXPECT_THROW(kit::SessionRecording(dir.path().string()), std::runtime_error);
    EXPECT_THROW(kit::SessionRecording((dir.path() / "no/such/dir.mid").string()),
                 std::runtime_error);
    if (!std::filesystem::exists("/dev/full")) return;
    kit::SessionRecording full("/dev/full");
    full.add({kStart, {0x99, 36, 100}});
    try {
        full.finish(kStart);
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full: No space left"), std::string::npos)
            << e.what();
    }
}

TEST(Latencies, SumsUpWithNearestRankPercentiles) {
    kit::Latencies none;
    EXPECT_EQ(none.summary(), "none measured");
    kit::Latencies one;
    one.add(3ms);
    EXPECT_EQ(one.summary(), "median 3.00 ms, p99 3.00 ms, most 3.00 ms");
    kit::Latencies hundred;
    for (int i = 100; i >= 1; --i) hundred.add(std::chrono::microseconds(i * 100));
    EXPECT_EQ(hundred.summary(), "median 5.00 ms, p99 9.90 ms, most 10.00 ms");
}

}  // namespace
