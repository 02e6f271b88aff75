/*
 * Checks the order in which play_pass prepares, runs and closes a song, using a simulated machine
 * and slots that log their calls. Video mode switches go into the same log, so their place among
 * the slot calls is checked too. Most tests replace the clock with a recorded wait that returns at
 * once; the last one uses the real tick clock and ends on a simulated key press.
 */
#include "player/play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/base/state.h"
#include "pc/core/machine.h"
#include "pc/interrupts.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "player/decode.h"
#include "recording_slots.h"
#include "sound/tick.h"

namespace {

using testing_song::recorder;
using testing_song::Song;
using Calls = std::vector<std::string>;

// Logs every video mode switch among the slot calls.
class VideoLog : public pc::sim::Observer {
  public:
    void on_video_mode(pc::sim::Time, std::uint8_t mode) override {
        recorder().calls.push_back("video " + std::to_string(mode));
    }
};

class PlayPass : public ::testing::Test {
  protected:
    void SetUp() override {
        recorder() = {};
        program_reset();
        song_division = 96;
        machine_.set_throw_on_exit(true);
        machine_.add_observer(&video_);
        song_.record_synth();
        song_.record_pass_control();
    }
    Calls pass() {
        // Clears the calls alone, so an open_result or wait_result chosen by the test stays in
        // force.
        recorder().calls.clear();
        play_pass(song_.get());
        return recorder().calls;
    }

    pc::sim::Machine machine_;
    VideoLog video_;
    // A note at 0 and its release at 96 on one track; a second track that starts late.
    Song song_{{{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, {0x81, 0x00, 0xC1, 0x05}}};
};

TEST_F(PlayPass, PreparesEverythingThenWaitsAndDispatchesInTurn) {
    // The second track's delta 81 00 is 128. "wait 96" comes twice because the first track ends at
    // 96 and its old time is still in next_time; that second wait dispatches nothing.
    const Calls first = {
        "clock_reset", "synth_reset", "synth_open", "video 19",    "clock_start",
        "wait 0",      "on 0 60 64",  "wait 96",    "off 0 60 0",  "wait 96",
        "wait 128",    "prog 1 5",    "clock_stop", "synth_close",
    };
    EXPECT_EQ(pass(), first);
    EXPECT_EQ(graphics_on, 1);
    EXPECT_EQ(pc::video_mode(), pc::kMode320x200x256);

    // Every later pass starts the song afresh and leaves the screen alone.
    Calls again = first;
    // graphics_on stays 1 after the first pass, so the mode is not set again.
    std::erase(again, "video 19");
    EXPECT_EQ(pass(), again);
    EXPECT_EQ(pass(), again);
}

TEST_F(PlayPass, SmpteDivisionSetsTheTickLengthFirst) {
    song_division = static_cast<std::int16_t>(0xE728);
    const Calls calls = pass();
    ASSERT_GE(calls.size(), 2u);
    // 0xE728 as a signed 16-bit number is 59176 - 65536 = -6360; the tempo is passed as 0.
    EXPECT_EQ(calls[0], "tempo 0 -6360");
    EXPECT_EQ(calls[1], "clock_reset");
}

TEST_F(PlayPass, FailedOpenClosesAndLeavesTheScreen) {
    // Any nonzero answer would count as failure here; the clock must not start, yet synth_close is
    // still called.
    recorder().open_result = 1;
    EXPECT_EQ(pass(), (Calls{"clock_reset", "synth_reset", "synth_open", "synth_close"}));
    EXPECT_EQ(graphics_on, 0);
    EXPECT_EQ(pc::video_mode(), pc::kModeText80x25);
}

TEST_F(PlayPass, StopFromTheWaitEndsThePass) {
    // The wait for 0 passes and the note sounds. The wait for 96 answers 1, so the release due
    // then is never dispatched, but the clock and synth are still closed down.
    recorder().wait_result = [](std::uint32_t target) { return target > 0 ? 1 : 0; };
    const Calls calls = pass();
    EXPECT_EQ(Calls(calls.end() - 5, calls.end()),
              (Calls{"wait 0", "on 0 60 64", "wait 96", "clock_stop", "synth_close"}));
}

TEST_F(PlayPass, WithoutAWaitSlotOnlyTheTracksAreRewound) {
    song_division = static_cast<std::int16_t>(0xE728);
    MidiSlots& slots = song_.get()->slots;
    slots.clock_wait = nullptr;
    // Marked as ended so that the rewind's return to TRACK_PLAYING can be seen.
    song_.track(0).state = TRACK_ENDED;
    EXPECT_EQ(pass(), Calls{"tempo 0 -6360"});
    EXPECT_EQ(song_.track(0).state, TRACK_PLAYING);
    EXPECT_EQ(song_.track(1).time, 128u);
    EXPECT_EQ(song_.get()->next_time, 0u);
}

TEST_F(PlayPass, OptionalSlotsMayBeEmpty) {
    MidiSlots& slots = song_.get()->slots;
    const WaitFn wait = slots.clock_wait;
    slots = MidiSlots{};
    song_.record_synth();
    // The wait slot has to go back in, since without it the pass would stop after rewinding.
    slots.clock_wait = wait;
    EXPECT_EQ(pass(), (Calls{"video 19", "wait 0", "on 0 60 64", "wait 96", "off 0 60 0", "wait 96",
                             "wait 128", "prog 1 5"}));
}

// With the real clock: a song without tracks shows the screen and waits for a key.
TEST_F(PlayPass, SongWithoutTracksRunsTheClockUntilAKey) {
    Song empty;
    empty.use_tick_clock();
    const pc::sim::Time key = pc::sim::kUnitsPerSecond / 2;
    machine_.key_at(key);
    play_pass(empty.get());
    // No track exists to lower next_time, so the wait has no event to end it.
    EXPECT_EQ(empty.get()->next_time, NOTHING_PENDING);
    // The wait ends at the keyboard check that sees the key, not at a later interrupt.
    EXPECT_EQ(machine_.now(), key + pc::sim::from_us(pc::kKeyCheckMicroseconds));
    EXPECT_EQ(pc::video_mode(), pc::kMode320x200x256);
    // Stopping the clock must give back the timer's full divisor of 65536 and the interrupt vector
    // saved at the start.
    EXPECT_EQ(pc::timer_divisor(), 65536u);
    EXPECT_EQ(pc::get_vector(pc::kTimerVector), saved_timer_vector);
    EXPECT_GT(elapsed_ticks.load(), 0u);
}

}  // namespace
