// I/O ports: the interrupt controller's command port and timer channel 0.
//
//   20h  write 20h: end of interrupt for the IRQ in service
//   40h  channel 0 count: low byte, then high byte (access mode 3 set through 43h)
//   43h  mode register: bits 7-6 channel, 5-4 access mode, 3-1 mode, 0 BCD
#include "pc/core/state.h"
#include "pc/interrupts.h"

namespace pc {
namespace {

void deliver_irq0() {
    core::State& s = core::state();
    do {
        s.irq0_requested.store(false);
        s.irq0_in_service.store(true);
        call_as_interrupt(get_vector(kTimerVector));
    } while (!s.irq0_in_service.load() && s.irq0_requested.load());
}

void end_of_interrupt() {
    core::state().irq0_in_service.store(false);
}

void write_timer_count(std::uint8_t value) {
    core::State& s = core::state();
    if (!s.timer_low_written) {
        s.timer_low = value;
        s.timer_low_written = true;
        return;
    }
    s.timer_low_written = false;
    const std::uint32_t divisor = s.timer_low | (std::uint32_t{value} << 8);
    s.timer_divisor.store(divisor == 0 ? kStandardTimerDivisor : divisor);
    if (s.backend != nullptr) s.backend->timer_programmed(s.timer_divisor.load());
}

}  // namespace

void raise_irq0() {
    core::State& s = core::state();
    if (s.irq0_in_service.load()) {
        s.irq0_requested.store(true);
        return;
    }
    deliver_irq0();
}

void outp(std::uint16_t port, std::uint8_t value) {
    core::State& s = core::state();
    switch (port) {
        case kPicCommandPort:
            if (value == kEndOfInterrupt) end_of_interrupt();
            break;
        case kTimerModePort:
            // Channel 0 only; a new mode byte restarts the low/high sequence.
            if ((value >> 6) == 0) {
                s.timer_mode = value;
                s.timer_low_written = false;
            }
            break;
        case kTimerCountPort:
            write_timer_count(value);
            break;
        default:
            break;
    }
}

std::uint8_t inp(std::uint16_t) {
    return 0xFF;
}

bool irq0_blocked() {
    return core::state().irq0_in_service.load();
}

std::uint32_t timer_divisor() {
    return core::state().timer_divisor.load();
}

}  // namespace pc
