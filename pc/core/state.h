// Shared state of the machine's core services, private to pc/core.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "pc/core/machine.h"

namespace pc::core {

struct NativeSlot {
    std::atomic<std::uint32_t> address{0};  // segment << 16 | offset
    std::atomic<NativeRoutine> routine{nullptr};
};

inline constexpr std::size_t kNativeSlots = 64;

struct State {
    Backend* backend = nullptr;
    // 1 MiB plus the 64 KiB that a far pointer can reach above its segment.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kConventionalBytes + 65536);
    std::array<std::atomic<std::uint32_t>, 256> vectors{};
    std::array<NativeSlot, kNativeSlots> natives{};
    std::atomic<std::size_t> native_count{0};
    std::uint16_t next_native_offset = 0x1000;

    std::uint8_t timer_mode = 0;
    bool timer_low_written = false;
    std::uint8_t timer_low = 0;
    std::atomic<std::uint32_t> timer_divisor{kStandardTimerDivisor};

    std::atomic<bool> irq0_in_service{false};
    std::atomic<bool> irq0_requested{false};

    std::atomic<bool> break_pending{false};
    bool break_checking_every_call = false;
    int (*break_handler)() = nullptr;

    std::uint8_t video_mode = 0x03;
    std::array<DacColor, 256> dac{};
};

State& state();

// Service entry on the main line: takes window events and notices a pending Ctrl-Break.
void enter_service(bool console_io);

void install_bios();

}  // namespace pc::core
