// Plays every song of the corpus on the sim machine with the real clock and checks the interrupt
// at which each channel message reaches its slot against the schedule that the tests' reference
// model works out from the file's delta times and tempo map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/base/state.h"
#include "pc/sim/machine.h"
#include "player/play.h"
#include "recording_slots.h"
#include "sound/tick.h"
#include "tests/support/song_schedule.h"

namespace {

namespace fs = std::filesystem;
using testing_song::recorder;
using Calls = std::vector<std::string>;

using test_support::SongFile;

constexpr pc::sim::Time kPeriod =
    pc::sim::Time{test_support::kRaisedTimerDivisor} * pc::sim::kUnitsPerTimerCount;
// Songs longer than this are left out (a test file holds a delta time of weeks).
constexpr std::uint64_t kMostInterrupts = 120ull * 3600 * 2;

// The interrupt (counted from the clock's start) at which each channel message falls due, as
// the slots record it, for a song that ends within the limit above.
std::optional<Calls> schedule(const SongFile& smf) {
    const auto due = test_support::schedule(smf, kMostInterrupts);
    if (!due) return std::nullopt;
    Calls out;
    for (const test_support::DueMessage& d : due->messages) {
        const int second = d.message.size() > 2 ? d.message[2] : 0;
        out.push_back(std::to_string(d.interrupt) + " " +
                      testing_song::channel_text(d.message[0], d.message[1], second));
    }
    return out;
}

pc::sim::Machine* g_machine = nullptr;
pc::sim::Time g_clock_started = 0;

void start_clock() {
    g_clock_started = g_machine->now();
    tick_start();
}

// The interrupt whose period the call falls in: each call comes after the interrupt that let it
// out, later by the machine's work since.
std::string interrupt_stamp() {
    const pc::sim::Time since = g_machine->now() - g_clock_started;
    return std::to_string(since / kPeriod) + " ";
}

Calls play(const SongFile& smf) {
    pc::sim::Machine machine;
    machine.set_throw_on_exit(true);
    machine.set_time_limit(pc::sim::kUnitsPerSecond * 3600 * 3);
    g_machine = &machine;
    recorder() = {};
    recorder().stamp = interrupt_stamp;
    testing_song::Song song(smf.tracks);
    song.record_synth();
    song.use_tick_clock();
    song.get()->slots.clock_start = start_clock;
    program_reset();
    song_division = smf.division;
    graphics_on = 1;
    play_pass(song.get());
    g_machine = nullptr;
    return recorder().calls;
}

// Plays the song and compares every message with the schedule; false when the song was left
// out (no tracks, or longer than two hours).
bool plays_on_schedule(const SongFile& smf, const std::string& name) {
    // A pass over a song without tracks waits for a key and routes nothing.
    if (smf.tracks.empty()) return false;
    const std::optional<Calls> expected = schedule(smf);
    if (!expected) {
        std::printf("left out, longer than two hours: %s\n", name.c_str());
        return false;
    }
    const Calls seen = play(smf);
    const auto [e, s] = std::mismatch(expected->begin(), expected->end(), seen.begin(), seen.end());
    if (e != expected->end() || s != seen.end()) {
        ADD_FAILURE() << name << ": message " << (e - expected->begin()) << " of "
                      << expected->size() << ": expected \""
                      << (e != expected->end() ? *e : "nothing") << "\", seen \""
                      << (s != seen.end() ? *s : "nothing") << "\"";
    }
    return true;
}

TEST(CorpusTiming, EveryChannelMessageLandsOnItsInterrupt) {
    const fs::path dir = fs::path(PADSTAGE_CORPUS_DIR) / "midi";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int played = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".mid") continue;
        const std::optional<SongFile> smf = test_support::read_song_file(entry.path());
        if (smf && plays_on_schedule(*smf, entry.path().filename().string())) ++played;
    }
    EXPECT_GT(played, 100);
}

// The project's own songs: the demo song, and one of three tracks whose tempo changes while
// notes overlap between tracks, with running status and events that share a tick.
TEST(CorpusTiming, TheProjectsSongsLandOnTheirInterrupts) {
    const std::optional<SongFile> demo =
        test_support::read_song_file(fs::path(PADSTAGE_BINARY_DIR) / "demo/demo.mid");
    ASSERT_TRUE(demo) << "the build's demo song";
    EXPECT_TRUE(plays_on_schedule(*demo, "demo.mid"));

    SongFile made;
    made.division = 120;
    made.tracks = {
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0,
         0x90, 0x81, 0x70, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00},
        {0x00, 0x99, 0x24, 0x64, 0x3C, 0x24, 0x00, 0x00, 0x26, 0x50, 0x81, 0x34, 0x89, 0x26,
         0x00, 0x07, 0x99, 0x2A, 0x40, 0x82, 0x00, 0x2A, 0x00, 0x00, 0xFF, 0x2F, 0x00},
        {0x10, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x60, 0x83, 0x00, 0xE0, 0x00, 0x50, 0x00,
         0xB0, 0x07, 0x40, 0x81, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00},
    };
    EXPECT_TRUE(plays_on_schedule(made, "three tracks"));
}

TEST(CorpusTiming, SmpteSongRunsAtItsFrameRateWhateverTheTempo) {
    SongFile smf;
    smf.division = static_cast<std::int16_t>(0xE728);  // 25 frames of 40 ticks: 1000 us a tick
    smf.tracks = {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x99, 0x24,
                   0x64, 0x64, 0x99, 0x26, 0x64, 0x87, 0x04, 0x99, 0x28, 0x64}};
    EXPECT_EQ(play(smf), (Calls{"0 on 9 36 100", "12 on 9 38 100", "120 on 9 40 100"}));
}

}  // namespace
