#include "sound/tick.h"

#include "driver/base/state.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"

namespace {

constexpr std::uint8_t TIMER_CHANNEL0_SQUARE_WAVE = 0x36;
constexpr std::uint32_t US_PER_SECOND = 1'000'000;

void program_timer(std::uint16_t divisor) {
    pc::outp(pc::kTimerModePort, TIMER_CHANNEL0_SQUARE_WAVE);
    pc::outp(pc::kTimerCountPort, static_cast<std::uint8_t>(divisor & 0xFF));
    pc::outp(pc::kTimerCountPort, static_cast<std::uint8_t>(divisor >> 8));
}

// Microseconds per tick of an SMPTE division word, or 0 when the word gives no frame length.
std::uint32_t smpte_tick_us(std::int16_t division) {
    const auto word = static_cast<std::uint16_t>(division);
    const auto frames_signed = static_cast<std::int8_t>(word >> 8);
    const std::uint32_t frame_rate = static_cast<std::uint32_t>(-frames_signed) & 0x7F;
    const std::uint32_t ticks_per_frame = word & 0x7F;
    const std::uint32_t ticks_per_second = frame_rate * ticks_per_frame;
    return ticks_per_second == 0 ? 0 : US_PER_SECOND / ticks_per_second;
}

}  // namespace

void tick_reset() {
    elapsed_ticks.store(0);
    pending_us.store(0);
}

void tick_tempo(std::uint32_t tempo, std::int16_t division) {
    std::uint32_t length = 0;
    if (division > 0) {
        length = tempo / static_cast<std::uint32_t>(division);
    } else {
        length = smpte_tick_us(division);
        // A word without a frame length leaves the song at the tick length it already has.
        if (length == 0) return;
    }
    tick_us.store(length == 0 ? 1 : length);
}

int tick_wait(std::uint32_t target) {
    while (true) {
        if (pc::dos_key_waiting()) return 1;
        if (stop_requested != 0) return 1;
        if (elapsed_ticks.load() >= target) return 0;
        // The count moves only in the timer interrupt, so nothing is missed by waiting for it.
        pc::halt();
    }
}

void tick_start() {
    saved_timer_vector = pc::get_vector(pc::kTimerVector);
    pc::set_vector(pc::kTimerVector, pc::native_entry(timer_isr));
    program_timer(RAISED_TIMER_DIVISOR);
}

void tick_stop() {
    program_timer(0);
    if (!saved_timer_vector.is_null()) pc::set_vector(pc::kTimerVector, saved_timer_vector);
}

void timer_isr(pc::Registers&) {
    std::uint32_t pending = pending_us.load() + interrupt_us;
    const std::uint32_t length = tick_us.load();
    if (pending > length) {
        const std::uint32_t ticks = pending / length;
        pending -= ticks * length;
        elapsed_ticks.fetch_add(ticks);
    }
    pending_us.store(pending);
    if (saved_timer_vector.is_null()) {
        pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt);
        return;
    }
    pc::call_as_interrupt(saved_timer_vector);
}
