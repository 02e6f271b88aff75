/*
 * Runs the simulated machine through the calls a program would make and checks its clock,
 * interrupts, keys, console and video state. Each test builds a Machine, and the free pc::
 * functions then act on it. Time moves by simulated costs and waits, so the tests can compare many
 * times exactly. The interrupt handlers are plain functions that cannot capture anything, so they
 * report through globals which each test resets before use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/console.h"
#include "pc/core/machine.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/process.h"
#include "pc/resident.h"
#include "pc/sim/machine.h"
#include "pc/video.h"

namespace {

using pc::sim::Machine;
using pc::sim::Time;

int g_isr_calls = 0;
// The end-of-interrupt write lets the next timer interrupt in; without it there would be a single
// call.
void counting_isr(pc::Registers&) {
    ++g_isr_calls;
    pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt);
}
// Counts the call but does not acknowledge it, which leaves the timer interrupt blocked.
void silent_isr(pc::Registers&) {
    ++g_isr_calls;
}

// The mode byte goes first, then the divisor's low byte and its high byte: 9944 is 0x26D8, sent as
// 0xD8 and 0x26.
void program_timer(std::uint16_t divisor) {
    pc::outp(pc::kTimerModePort, 0x36);
    pc::outp(pc::kTimerCountPort, divisor & 0xFF);
    pc::outp(pc::kTimerCountPort, divisor >> 8);
}

TEST(SimMachine, BiosCountsTicksAtTheStandardRate) {
    Machine m;
    m.advance_to(pc::sim::kUnitsPerSecond);
    // Only whole ticks count: the 19th would come at about 1.04 seconds.
    EXPECT_EQ(pc::bios_tick_count(), 18u);  // 18.2 a second
    EXPECT_EQ(pc::timer_divisor(), 65536u);
}

TEST(SimMachine, HaltWakesAtTheNextInterruptOfTheProgrammedRate) {
    Machine m;
    g_isr_calls = 0;
    pc::set_vector(pc::kTimerVector, pc::native_entry(counting_isr));
    program_timer(9944);
    const Time start = m.now();
    for (int i = 0; i < 5; ++i) pc::halt();
    EXPECT_EQ(g_isr_calls, 5);
    // Five halts last exactly five periods, 49720 timer counts from the programming of the timer.
    // Time{9944} keeps the product in the clock's own type.
    EXPECT_EQ(m.now() - start, 5 * Time{9944} * pc::sim::kUnitsPerTimerCount);
}

TEST(SimMachine, UnacknowledgedInterruptBlocksTheNextOne) {
    Machine m;
    g_isr_calls = 0;
    pc::set_vector(pc::kTimerVector, pc::native_entry(silent_isr));
    m.key_at(pc::sim::kUnitsPerSecond);
    m.advance_to(pc::sim::kUnitsPerSecond / 2);
    // About nine ticks fall due in half a second at the standard rate, but the first was not
    // acknowledged and holds back the rest.
    EXPECT_EQ(g_isr_calls, 1);
    EXPECT_TRUE(pc::irq0_blocked());
    pc::halt();  // only the key can wake it
    EXPECT_EQ(m.now(), pc::sim::kUnitsPerSecond);
    EXPECT_TRUE(pc::dos_key_waiting());
}

TEST(SimMachine, ConsoleOutputTakesFiftyMicrosecondsACharacter) {
    Machine m;
    pc::dos_write(pc::kStdout, "hello", 5);
    pc::dos_write(pc::kStderr, "!", 1);
    // Both streams cost time: five characters and one more, at 50 microseconds each, make 300.
    EXPECT_EQ(m.now(), pc::sim::from_us(300));
    EXPECT_EQ(m.stdout_text(), "hello");
    EXPECT_EQ(m.stderr_text(), "!");
}

TEST(SimMachine, KeysArriveAtTheirTimeAndAreReadInOrder) {
    Machine m;
    m.key_at(pc::sim::from_us(1000), 'a');
    m.key_at(pc::sim::from_us(2000), 'b');
    EXPECT_FALSE(pc::dos_key_waiting());
    // No key is there yet, so the read has to wait, and the clock moves on to the key's arrival.
    EXPECT_EQ(pc::dos_read_key(), 'a');
    EXPECT_GE(m.now(), pc::sim::from_us(1000));
    EXPECT_EQ(pc::dos_read_key(), 'b');
    EXPECT_FALSE(pc::dos_key_waiting());
}

// Counts the breaks that reach the program. After it returns 1 the program carries on, so the test
// can check the count.
int g_breaks = 0;
int continue_on_break() {
    ++g_breaks;
    return 1;
}

TEST(SimMachine, BreakReachesTheHandlerInsideTheNextServiceCall) {
    Machine m;
    g_breaks = 0;
    pc::dos_set_break_handler(continue_on_break);
    pc::dos_set_break_checking(true);
    m.break_at(pc::sim::from_us(10));
    pc::halt();
    // The break falls due during the first halt but is not handled there; the handler runs within
    // the second call.
    EXPECT_EQ(g_breaks, 0);
    pc::halt();
    EXPECT_EQ(g_breaks, 1);
}

TEST(SimMachine, ExitStatusReachesTheTestWhenThrowing) {
    Machine m;
    m.set_throw_on_exit(true);
    try {
        pc::dos_exit(7);
        // Reached only if dos_exit returns, which it must not do.
        FAIL();
    } catch (const pc::sim::ProgramExit& e) {
        EXPECT_EQ(e.status, 7);
    }
}

// Returns its result in ax and spoils si on purpose, to show that far_call restores it for the
// caller.
void doubling_driver(pc::Registers& r) {
    r.ax = static_cast<std::uint16_t>(r.cx * 2);
    r.si = 0xDEAD;
}

TEST(SimMachine, FarCallPreservesTheRegistersTheCallerKeeps) {
    Machine m;
    const pc::FarPtr entry{0x2000, 0x0100};
    pc::install_native_at(entry, doubling_driver);
    // The signature lies three bytes past the entry point, in the same segment. A caller can
    // therefore find it from the vector alone, as the last check does.
    std::memcpy(pc::at({0x2000, 0x0103}), "SIGNATUR", 8);
    pc::set_vector(0x7F, entry);
    pc::Registers r;
    r.cx = 21;
    r.si = 5;
    pc::far_call(pc::get_vector(0x7F), r);
    EXPECT_EQ(r.ax, 42);
    EXPECT_EQ(r.si, 5);
    EXPECT_EQ(std::memcmp(pc::at({pc::get_vector(0x7F).segment, 0x103}), "SIGNATUR", 8), 0);
}

std::vector<Time> g_interrupt_times;
// Gives the handler below access to the clock. It must be set before that handler can run, and is
// cleared at the end because the machine is local to the test.
Machine* g_machine = nullptr;
void timing_isr(pc::Registers&) {
    g_interrupt_times.push_back(g_machine->now());
    pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt);
}
// Does nothing, so the time that passes is the cost of the call itself.
void idle_driver(pc::Registers&) {}

TEST(SimMachine, DriverCallsAndKeyChecksTakeTimeAndLetDueInterruptsIn) {
    Machine m;
    g_machine = &m;
    g_interrupt_times.clear();
    pc::set_vector(pc::kTimerVector, pc::native_entry(timing_isr));
    program_timer(100);
    const Time start = m.now();
    const Time period = 100 * pc::sim::kUnitsPerTimerCount;
    pc::Registers r;
    for (int i = 0; i < 10; ++i) pc::far_call(pc::native_entry(idle_driver), r);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(pc::dos_key_waiting());
    EXPECT_EQ(m.now() - start,
              pc::sim::from_us(10 * pc::kDriverCallMicroseconds + 5 * pc::kKeyCheckMicroseconds));
    // Each interrupt came at its own time, in the middle of the work.
    const auto due = (m.now() - start) / period;
    // The division drops the unfinished period, leaving the number of interrupts that should have
    // come. The first is due one whole period after the start, hence i + 1 below.
    ASSERT_EQ(g_interrupt_times.size(), due);
    for (std::size_t i = 0; i < due; ++i) EXPECT_EQ(g_interrupt_times[i], start + (i + 1) * period);
    g_machine = nullptr;
}

TEST(SimMachine, ALoopThatNeverHaltsStillReachesTheTimeLimit) {
    Machine m;
    m.set_throw_on_exit(true);
    m.set_time_limit(pc::sim::kUnitsPerSecond);
    try {
        // The body is empty, so the time charged for each key check is all that carries the clock
        // to the limit. The run then ends with status 3.
        while (!pc::dos_key_waiting()) {
        }
        FAIL();
    } catch (const pc::sim::ProgramExit& e) {
        EXPECT_EQ(e.status, 3);
    }
}

TEST(SimMachine, ModeSetClearsVideoMemoryAndLoadsTheDefaultPalette) {
    Machine m;
    pc::bios_set_video_mode(pc::kMode320x200x256);
    // A changed pixel and a changed colour, so the second mode set has something to undo: colour 1
    // is made red here and must return with blue at 42.
    pc::video_window()[100] = 7;
    pc::bios_set_dac_register(1, 63, 0, 0);
    pc::bios_set_video_mode(pc::kMode320x200x256);
    EXPECT_EQ(pc::video_window()[100], 0);
    EXPECT_EQ(pc::dac_registers()[1].blue, 42);
    EXPECT_EQ(pc::dac_registers()[15].red, 63);
    EXPECT_EQ(pc::dac_registers()[31].green, 63);  // the brightest grey
    EXPECT_EQ(pc::dac_registers()[32].blue, 63);   // the hue ring starts at blue
    EXPECT_EQ(pc::dac_registers()[255].red, 0);
}

}  // namespace
