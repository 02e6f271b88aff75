// The BIOS parts of the machine: boot, the timer tick handler and the video service.
#include <algorithm>
#include <atomic>

#include "pc/core/palettes.h"
#include "pc/core/state.h"
#include "pc/interrupts.h"
#include "pc/video.h"

namespace pc {
namespace {

constexpr FarPtr kBiosTimerHandler{0xF000, 0xFEA5};
constexpr FarPtr kBiosTickCount{0x0040, 0x006C};
constexpr std::uint32_t kVideoWindowLinear = 0xA0000;

// The tick count is written by the timer handler, which a host runs on its timer thread, and read
// on the main line: every access goes through one atomic view of its four bytes.
std::uint32_t* tick_count() {
    static_assert(kBiosTickCount.offset % alignof(std::uint32_t) == 0);
    return reinterpret_cast<std::uint32_t*>(at(kBiosTickCount));
}

#if defined(__cpp_lib_atomic_ref)
void add_tick() {
    std::atomic_ref<std::uint32_t>(*tick_count()).fetch_add(1, std::memory_order_relaxed);
}
std::uint32_t ticks() {
    return std::atomic_ref<std::uint32_t>(*tick_count()).load(std::memory_order_relaxed);
}
#else
// A standard library without std::atomic_ref (the web build's): the compiler's atomic built-ins,
// which std::atomic_ref is made of.
void add_tick() {
    __atomic_fetch_add(tick_count(), 1, __ATOMIC_RELAXED);
}
std::uint32_t ticks() {
    return __atomic_load_n(tick_count(), __ATOMIC_RELAXED);
}
#endif

void bios_timer_tick(Registers&) {
    add_tick();
    outp(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace

void boot(Backend& backend) {
    core::State& s = core::state();
    s.backend = &backend;
    std::fill(s.memory.begin(), s.memory.end(), std::uint8_t{0});
    for (std::uint16_t n = 0; n < 256; ++n) set_vector(static_cast<std::uint8_t>(n), FarPtr{});
    s.irq0_in_service.store(false);
    s.irq0_requested.store(false);
    s.break_pending.store(false);
    s.break_checking_every_call = false;
    s.break_handler = nullptr;
    install_native_at(kBiosTimerHandler, bios_timer_tick);
    set_vector(kTimerVector, kBiosTimerHandler);
    s.video_mode = kModeText80x25;
    s.dac = core::default_palette(kModeText80x25);
    outp(kTimerModePort, 0x36);
    outp(kTimerCountPort, 0);
    outp(kTimerCountPort, 0);
}

std::uint32_t bios_tick_count() {
    return ticks();
}

void bios_set_video_mode(std::uint8_t mode) {
    core::State& s = core::state();
    core::enter_service(false);
    if (mode != kModeText80x25 && mode != kMode320x200x256) return;
    std::uint8_t* window = s.memory.data() + kVideoWindowLinear;
    std::fill(window, window + kVideoWindowBytes, std::uint8_t{0});
    s.video_mode = mode;
    s.dac = core::default_palette(mode);
    s.backend->video_mode_set(mode);
}

void bios_set_dac_register(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
    core::state().dac[index] =
        DacColor{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
                 static_cast<std::uint8_t>(blue & 63)};
}

std::uint8_t* video_window() {
    return core::state().memory.data() + kVideoWindowLinear;
}
std::uint8_t video_mode() {
    return core::state().video_mode;
}
const DacColor* dac_registers() {
    return core::state().dac.data();
}

}  // namespace pc
