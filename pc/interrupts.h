// Interrupt vectors, I/O ports and the processor's halt.
//
// Ports served: 20h (interrupt controller: write 20h = end of interrupt), 40h (timer channel 0
// count, low byte then high byte), 43h (timer mode register). Other ports read as FFh and ignore
// writes.
#pragma once

#include <cstdint>

#include "pc/memory.h"
#include "pc/resident.h"

namespace pc {

inline constexpr std::uint8_t kTimerVector = 0x08;
inline constexpr std::uint16_t kPicCommandPort = 0x20;
inline constexpr std::uint16_t kTimerCountPort = 0x40;
inline constexpr std::uint16_t kTimerModePort = 0x43;
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;
// The timer's input clock, and the divisor of its standard rate (18.2 interrupts a second), which
// the BIOS programs as 0 in the count port.
inline constexpr std::uint32_t kTimerInputHz = 1'193'182;
inline constexpr std::uint32_t kStandardTimerDivisor = 65536;

[[nodiscard]] FarPtr get_vector(std::uint8_t number);
void set_vector(std::uint8_t number, FarPtr handler);

// Gives a native routine an address in the machine's code area, so that it can be put on a
// vector or far-called. The same routine always gets the same address.
[[nodiscard]] FarPtr native_entry(NativeRoutine routine);

// Calls the handler at the address as the processor does for an interrupt (flags pushed, far
// call). Calling an address that holds no routine is a machine fault and ends the run.
void call_as_interrupt(FarPtr handler);

void outp(std::uint16_t port, std::uint8_t value);
[[nodiscard]] std::uint8_t inp(std::uint16_t port);

// HLT: waits until the next interrupt has been handled or input arrives.
void halt();

}  // namespace pc
