#include "fuzz/support/heap_balance.h"

#include <atomic>

#include "fuzz/support/session.h"

#if defined(PADSTAGE_LEAK_CHECKER)
#include <sanitizer/allocator_interface.h>
#endif

namespace fuzz {
namespace {

std::atomic<long> live_blocks{0};

#if defined(PADSTAGE_LEAK_CHECKER)
void on_malloc(const volatile void*, std::size_t) {
    live_blocks.fetch_add(1);
}
void on_free(const volatile void*) {
    live_blocks.fetch_sub(1);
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

HeapBalance::~HeapBalance() = default;

void HeapBalance::require_balanced(const char* what) const {
    if (live_blocks.load() == start_) return;
#if defined(PADSTAGE_LEAK_CHECKER)
    __lsan_do_recoverable_leak_check();
#endif
    fail(what);
}

}  // namespace fuzz
