// The tick clock: song time in MIDI ticks, counted by the timer interrupt handler.
#pragma once

#include <cstdint>

#include "pc/memory.h"
#include "pc/resident.h"

inline constexpr std::uint16_t RAISED_TIMER_DIVISOR = 0x26D8;

extern const std::uint32_t interrupt_us;

void tick_reset();
void tick_tempo(std::uint32_t tempo, std::int16_t division);
int tick_wait(std::uint32_t target);
void tick_start();
void tick_stop();
void timer_isr(pc::Registers& regs);
