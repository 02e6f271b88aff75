#include "pc/host/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace pc::host {
namespace {

std::atomic<bool> g_refused{false};

// The part of a thread's stack the handlers can reach, kept in memory.
constexpr std::size_t kLockedStackBytes = 256 * 1024;

// Locks the top of the calling thread's stack. The main thread's stack is mapped only as far as
// it has grown, so where the whole reach cannot be locked, the part in use so far is.
void lock_stack() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        char* const top = static_cast<char*>(low) + size;
        const std::size_t reach = std::min(size, kLockedStackBytes);
        if (mlock(top - reach, reach) != 0) {
            const char here = 0;
            const auto in_use = static_cast<std::size_t>(top - &here);
            mlock(top - std::min(in_use, reach), std::min(in_use, reach));
        }
    }
    pthread_attr_destroy(&attr);
}

}  // namespace

bool enter_realtime(int priority) {
    if (g_refused.load(std::memory_order_relaxed)) return false;
    sched_param param{};
    param.sched_priority = priority;
    // Threads and processes started from here begin under the ordinary scheduler.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return true;
    g_refused.store(true, std::memory_order_relaxed);
    return false;
}

void leave_realtime() {
    const sched_param param{};
    sched_setscheduler(0, SCHED_OTHER, &param);
}

void prepare_to_deliver() {
    prctl(PR_SET_TIMERSLACK, 1UL);
    lock_stack();
}

}  // namespace pc::host
