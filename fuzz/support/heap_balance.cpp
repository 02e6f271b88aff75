#include "fuzz/support/heap_balance.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/session.h"

#if defined(PADSTAGE_LEAK_CHECKER)
// The sanitizer runtime's hook registration (gcc ships the runtime without this header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace fuzz {
namespace {

std::atomic<long> live_blocks{0};

// Blocks noted by a LeftBlocks, by address, in an open-addressed table that never allocates
// (the hooks run inside the allocator). When it is full the rest go unnoted.
constexpr std::size_t kNotedSlots = 1 << 15;
std::array<const volatile void*, kNotedSlots> noted{};
bool watching = false;
bool noting = false;

// Marks a slot whose block was released, so that the search for a later block goes on past it.
const volatile void* const kReleased = &noted;

#if defined(PADSTAGE_LEAK_CHECKER)
std::size_t slot_of(const volatile void* block) {
    return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 2654435761u % kNotedSlots;
}

void note_block(const volatile void* block) {
    for (std::size_t i = slot_of(block), n = 0; n < kNotedSlots; i = (i + 1) % kNotedSlots, ++n) {
        if (noted[i] == nullptr || noted[i] == kReleased) {
            noted[i] = block;
            return;
        }
    }
}

void forget_block(const volatile void* block) {
    for (std::size_t i = slot_of(block), n = 0; n < kNotedSlots && noted[i] != nullptr;
         i = (i + 1) % kNotedSlots, ++n) {
        if (noted[i] == block) {
            noted[i] = kReleased;
            return;
        }
    }
}

void on_malloc(const volatile void* block, std::size_t) {
    live_blocks.fetch_add(1);
    if (noting) note_block(block);
}
void on_free(const volatile void* block) {
    live_blocks.fetch_sub(1);
    if (watching) forget_block(block);
}

void install_hooks() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    if (!installed) fail("cannot count heap blocks");
}
#else
void install_hooks() {}
#endif

}  // namespace

HeapBalance::HeapBalance() {
    install_hooks();
    start_ = live_blocks.load();
}

void HeapBalance::require_balanced(const char* what) const {
    if (live_blocks.load() == start_) return;
#if defined(PADSTAGE_LEAK_CHECKER)
    __lsan_do_recoverable_leak_check();
#endif
    fail(what);
}

LeftBlocks::LeftBlocks() {
    install_hooks();
    noted.fill(nullptr);
    watching = true;
}

LeftBlocks::~LeftBlocks() {
    watching = false;
}

LeftBlocks::Noting::Noting() {
    noting = true;
}
LeftBlocks::Noting::~Noting() {
    noting = false;
}

void LeftBlocks::release_left() {
    watching = false;
    for (const volatile void*& block : noted) {
        if (block != nullptr && block != kReleased) std::free(const_cast<void*>(block));
        block = nullptr;
    }
    watching = true;
}

}  // namespace fuzz
