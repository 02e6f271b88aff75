#include "pc/host/realtime.h"

#include <sched.h>

#include <atomic>

namespace pc::host {
namespace {

std::atomic<bool> g_refused{false};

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

}  // namespace pc::host
