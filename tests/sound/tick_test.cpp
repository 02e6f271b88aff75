/*
 * Checks the song clock on a simulated PC: how a tempo becomes a tick length, how timer interrupts
 * become ticks, and what ends a wait. After tick_start each timer interrupt adds its microseconds
 * to pending_us, and whole lengths of tick_us move from there into elapsed_ticks, the count that
 * tick_wait compares with its target. These counters are globals shared by the handler and the
 * tests, so the fixture resets them before each test. Simulated time stands in for the real clock,
 * which lets the tests compare counts and moments exactly.
 */
#include "sound/tick.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/base/state.h"
#include "driver/driver.h"
#include "pc/core/machine.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/sim/machine.h"

namespace {

using pc::sim::Machine;
using pc::sim::Time;

constexpr Time kRaisedPeriod = Time{RAISED_TIMER_DIVISOR} * pc::sim::kUnitsPerTimerCount;
// The wait sees a key or a break at the first keyboard check after it arrives.
constexpr Time kKeyCheck = pc::sim::from_us(pc::kKeyCheckMicroseconds);
constexpr pc::FarPtr kBiosTimerHandler{0xF000, 0xFEA5};

class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        program_reset();
        tick_reset();
        machine_.set_throw_on_exit(true);
    }
    // A test may end with its tick still running, also when an ASSERT cuts it short. The handler
    // is taken out here, while machine_ still exists; a test that installs a vector by hand has to
    // put the BIOS one back itself.
    void TearDown() override {
        if (pc::get_vector(pc::kTimerVector) != kBiosTimerHandler) tick_stop();
    }
    // Interrupts that fell due since `start`: the work after the last one is less than a period.
    [[nodiscard]] Time interrupts_since(Time start) const {
        return (machine_.now() - start) / kRaisedPeriod;
    }
    Machine machine_;
};

struct TempoCase {
    std::uint32_t tempo;
    std::uint16_t division;
    std::uint32_t tick_us;
};

// A positive division divides the tempo: 500000 / 96 gives 5208, and a result of 0 is raised to 1.
// A negative one holds minus the frame rate in its high byte and the ticks per frame in its low
// byte: 0xE728 is 25 frames of 40 ticks, so 1000000 / 1000 = 1000 us, whatever the tempo.
TEST_F(Clock, TickLengthFromTempoOrFrameRate) {
    const TempoCase cases[] = {
        {500000, 96, 5208},    {500000, 120, 4166},    {50, 96, 1},
        {0, 480, 1},           {500000, 0xE728, 1000}, {7, 0xE250, 416},
        {500000, 0xE850, 520}, {0, 0xE31E, 1149},  // 29 frames of 30 ticks
        {0, 0x9CFF, 78},  // a frame rate of 100, and the top bit of the low byte ignored
        {0, 0x81FF, 62},
    };
    for (const TempoCase& c : cases) {
        tick_tempo(c.tempo, static_cast<std::int16_t>(c.division));
        EXPECT_EQ(tick_us.load(), c.tick_us) << c.tempo << " / " << std::hex << c.division;
    }
}

TEST_F(Clock, DivisionWithoutAFrameLengthKeepsTheTickLength) {
    // 0xE780 counts as zero ticks per frame because the top bit of the low byte is ignored, and a
    // high byte of 0x80 is refused too. The valid call before each one sets 4166, so an unwanted
    // change would show.
    for (std::uint16_t division : {0x0000, 0x8028, 0xE700, 0xE780}) {
        tick_tempo(500000, 120);
        tick_tempo(500000, static_cast<std::int16_t>(division));
        EXPECT_EQ(tick_us.load(), 4166u) << std::hex << division;
    }
}

TEST_F(Clock, ResetKeepsTheTickLength) {
    tick_tempo(500000, 96);
    pending_us = 77;
    elapsed_ticks = 9;
    tick_reset();
    EXPECT_EQ(elapsed_ticks.load(), 0u);
    EXPECT_EQ(pending_us.load(), 0u);
    EXPECT_EQ(tick_us.load(), 5208u);
}

struct CountCase {
    std::uint32_t tick_us;
    std::vector<std::uint32_t> elapsed;
    std::vector<std::uint32_t> pending;
};

TEST_F(Clock, EachInterruptTurnsWholeTickLengthsIntoTicks) {
    // An interrupt is worth 8334 us. With ticks of 4800 us the first gives one tick and leaves
    // 3534; the second makes that 11868, two more ticks and 2268 left.
    const CountCase cases[] = {
        {4800, {1, 3, 5, 6, 8, 10}, {3534, 2268, 1002, 4536, 3270, 2004}},
        {8334, {0, 2}, {8334, 0}},  // an exact tick length waits for the next interrupt
        {1000, {8}, {334}},
    };
    for (const CountCase& c : cases) {
        tick_us = c.tick_us;
        tick_reset();
        tick_start();
        const std::uint32_t bios_before = pc::bios_tick_count();
        for (std::size_t i = 0; i < c.elapsed.size(); ++i) {
            const Time before = machine_.now();
            pc::halt();
            EXPECT_EQ(machine_.now() - before, kRaisedPeriod);
            EXPECT_EQ(elapsed_ticks.load(), c.elapsed[i]) << c.tick_us << " #" << i;
            EXPECT_EQ(pending_us.load(), c.pending[i]) << c.tick_us << " #" << i;
        }
        // Every interrupt was passed on to the BIOS handler.
        EXPECT_EQ(pc::bios_tick_count() - bios_before, c.elapsed.size());
        // The next case's tick_start saves whatever handler it finds, which must be the BIOS one
        // again and not timer_isr.
        tick_stop();
    }
}

TEST_F(Clock, NewTickLengthHoldsFromTheNextInterrupt) {
    tick_start();
    // With the starting length of 4800 us this leaves 3534 us pending, which the new tempo must
    // neither drop nor convert.
    pc::halt();
    ASSERT_EQ(elapsed_ticks.load(), 1u);
    tick_tempo(96000, 96);  // 1000 us a tick
    pc::halt();
    EXPECT_EQ(elapsed_ticks.load(), 12u);  // 3534 + 8334 = 11 ticks and 868 us
    EXPECT_EQ(pending_us.load(), 868u);
}

TEST_F(Clock, WithoutAPreviousHandlerTheHandlerAcknowledges) {
    // Setting the vector directly bypasses tick_start, so no handler has been saved to pass the
    // interrupt on to. timer_isr must then acknowledge it itself, or the interrupt controller
    // would hold back the next one.
    pc::set_vector(pc::kTimerVector, pc::native_entry(timer_isr));
    pc::halt();
    pc::halt();
    EXPECT_FALSE(pc::irq0_blocked());
    EXPECT_EQ(pc::bios_tick_count(), 0u);
    pc::set_vector(pc::kTimerVector, kBiosTimerHandler);
}

TEST_F(Clock, StartAndStopSwapTheHandlerAndTheRate) {
    tick_start();
    EXPECT_EQ(saved_timer_vector, kBiosTimerHandler);
    EXPECT_EQ(pc::get_vector(pc::kTimerVector), pc::native_entry(timer_isr));
    EXPECT_EQ(pc::timer_divisor(), RAISED_TIMER_DIVISOR);
    tick_stop();
    EXPECT_EQ(pc::get_vector(pc::kTimerVector), kBiosTimerHandler);
    EXPECT_EQ(pc::timer_divisor(), 65536u);
    // Stopping leaves the saved vector as it was; the next start overwrites it.
    EXPECT_EQ(saved_timer_vector, kBiosTimerHandler);

    // A handler installed in between is found and put back by the next pair.
    const pc::FarPtr other = pc::native_entry(
        [](pc::Registers&) { pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt); });
    pc::set_vector(pc::kTimerVector, other);
    tick_start();
    EXPECT_EQ(saved_timer_vector, other);
    tick_stop();
    EXPECT_EQ(pc::get_vector(pc::kTimerVector), other);
    pc::set_vector(pc::kTimerVector, kBiosTimerHandler);
}

TEST_F(Clock, WaitHaltsUntilTheTargetIsReached) {
    tick_start();
    const Time start = machine_.now();
    // A target already reached returns 0 without halting, so no interrupt passes.
    EXPECT_EQ(tick_wait(0), 0);
    EXPECT_EQ(interrupts_since(start), 0u);
    EXPECT_EQ(tick_wait(10), 0);
    EXPECT_EQ(interrupts_since(start), 6u);  // 1, 3, 5, 6, 8, 10
    EXPECT_EQ(elapsed_ticks.load(), 10u);
}

TEST_F(Clock, WaitingKeyWinsAndStays) {
    tick_start();
    // The extra 100 us put the key between two interrupts, which shows that the wait ends at a
    // keyboard check and not at the next tick.
    const Time key = machine_.now() + 3 * kRaisedPeriod + pc::sim::from_us(100);
    machine_.key_at(key);
    EXPECT_EQ(tick_wait(1000), 1);
    EXPECT_EQ(machine_.now(), key + kKeyCheck);
    EXPECT_TRUE(pc::dos_key_waiting());
    EXPECT_EQ(tick_wait(0), 1);  // even over a target already reached
}

TEST_F(Clock, StopRequestEndsTheWait) {
    // The target of 0 is already reached, so a result of 1 proves that the stop request is looked
    // at first.
    stop_requested = 1;
    EXPECT_EQ(tick_wait(0), 1);
    stop_requested = 0;

    // A break typed during the wait reaches the driver's handler, which asks for the stop.
    pc::dos_set_break_handler(on_break);
    tick_start();
    const Time brk = machine_.now() + 2 * kRaisedPeriod + pc::sim::from_us(100);
    machine_.break_at(brk);
    EXPECT_EQ(tick_wait(1000), 1);
    EXPECT_EQ(machine_.now(), brk + kKeyCheck);
    EXPECT_FALSE(pc::dos_key_waiting());
}

}  // namespace
