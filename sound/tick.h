// The tick clock: song time in MIDI ticks, counted by the timer interrupt handler.
#pragma once

#include <cstdint>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/resident.h"

// The rate a song plays at: about 120 interrupts a second, each counted as the whole
// microseconds nearest its length.
inline constexpr std::uint16_t RAISED_TIMER_DIVISOR = 0x26D8;
inline constexpr std::uint32_t interrupt_us =
    (std::uint64_t{RAISED_TIMER_DIVISOR} * 1'000'000 + pc::kTimerInputHz / 2) / pc::kTimerInputHz;
static_assert(interrupt_us == 8334);

void tick_reset();
void tick_tempo(std::uint32_t tempo, std::int16_t division);
int tick_wait(std::uint32_t target);
void tick_start();
void tick_stop();
void timer_isr(pc::Registers& regs);
