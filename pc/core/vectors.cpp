// The interrupt vector table, native routines at far addresses, and calls into them.
#include <cstdio>
#include <cstdlib>

#include "pc/core/state.h"
#include "pc/interrupts.h"
#include "pc/resident.h"

namespace pc {
namespace {

constexpr std::uint16_t kNativeCodeSegment = 0xF000;

// Segment in the high half: F000:1000 becomes F0001000h, so one atomic holds a whole far address
// and no reader sees half of an update.
std::uint32_t pack(FarPtr p) {
    return (std::uint32_t{p.segment} << 16) | p.offset;
}
FarPtr unpack(std::uint32_t v) {
    return {static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

// Compares linear addresses, because different segment and offset pairs can name the same byte:
// F000:1000 and F100:0000 are both F1000h. The acquire load of the count pairs with the release in
// install_native_at, so each slot below it is already filled in.
NativeRoutine find_native(FarPtr where) {
    core::State& s = core::state();
    const std::uint32_t lin = linear(where);
    const std::size_t n = s.native_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        if (linear(unpack(s.natives[i].address.load(std::memory_order_relaxed))) == lin)
            return s.natives[i].routine.load(std::memory_order_relaxed);
    }
    return nullptr;
}

[[noreturn]] void machine_fault(const char* what, FarPtr where) {
    std::fprintf(stderr, "%s: machine fault: %s at %04X:%04X holds no code\n",
                 front_end().name.c_str(), what, where.segment, where.offset);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

FarPtr get_vector(std::uint8_t number) {
    return unpack(core::state().vectors[number].load(std::memory_order_acquire));
}

// get_vector reads the atomic table, not the mirror, so bytes written straight into low memory do
// not redirect an interrupt. Each entry takes four bytes, offset first and low byte first: vector
// 8 lies at 20h.
void set_vector(std::uint8_t number, FarPtr handler) {
    core::State& s = core::state();
    s.vectors[number].store(pack(handler), std::memory_order_release);
    // Mirror the table into low memory, where a real-mode program would find it.
    std::uint8_t* entry = s.memory.data() + 4u * number;
    entry[0] = handler.offset & 0xFF;
    entry[1] = handler.offset >> 8;
    entry[2] = handler.segment & 0xFF;
    entry[3] = handler.segment >> 8;
}

void install_native_at(FarPtr where, NativeRoutine routine) {
    core::State& s = core::state();
    const std::uint32_t lin = linear(where);
    const std::size_t n = s.native_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        // An address already in use gets the new routine in its old slot, so replacing one takes
        // no room.
        if (linear(unpack(s.natives[i].address.load())) == lin) {
            s.natives[i].routine.store(routine);
            return;
        }
    }
    if (n == core::kNativeSlots) {
        std::fprintf(stderr, "%s: machine fault: no room for another native routine\n",
                     front_end().name.c_str());
        std::abort();
    }
    s.natives[n].address.store(pack(where));
    s.natives[n].routine.store(routine);
    // Raised last: a reader that counts this slot also sees its address and routine.
    s.native_count.store(n + 1, std::memory_order_release);
}

// A routine already installed gives back its existing address; a new one gets the next free
// offset, 16 bytes on, such as F000:1000 and then F000:1010.
FarPtr native_entry(NativeRoutine routine) {
    core::State& s = core::state();
    const std::size_t n = s.native_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        if (s.natives[i].routine.load() == routine) return unpack(s.natives[i].address.load());
    }
    const FarPtr where{kNativeCodeSegment, s.next_native_offset};
    s.next_native_offset = static_cast<std::uint16_t>(s.next_native_offset + 16);
    install_native_at(where, routine);
    return where;
}

void call_as_interrupt(FarPtr handler) {
    NativeRoutine routine = find_native(handler);
    if (routine == nullptr) machine_fault("interrupt call", handler);
    // The handler starts with fresh registers, and what it leaves in them is dropped.
    Registers regs;
    routine(regs);
}

void far_call(FarPtr entry, Registers& regs) {
    NativeRoutine routine = find_native(entry);
    if (routine == nullptr) machine_fault("far call", entry);
    // A call into a driver is a service call like any other: a break waiting is taken here, so
    // that a program busy sending a burst of messages still hears it.
    core::enter_service(false);
    Backend* machine = core::state().backend;
    if (machine != nullptr) machine->far_called(entry, regs);
    // The routine works on a copy. Only the five registers below go back to the caller; a change
    // to any other field is lost.
    Registers inner = regs;
    routine(inner);
    if (machine != nullptr) machine->work(kDriverCallMicroseconds);
    regs.ax = inner.ax;
    regs.bx = inner.bx;
    regs.cx = inner.cx;
    regs.dx = inner.dx;
    regs.es = inner.es;
}

}  // namespace pc
