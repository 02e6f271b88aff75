// Real-time scheduling for the host's own threads, where the system grants it (root, the
// CAP_SYS_NICE capability, or an RLIMIT_RTPRIO such as limits.conf's rtprio gives).
#pragma once

namespace pc::host {

// Below the priorities that sound servers and synthesizers give their audio threads, so that the
// PC never starves the sound it feeds; the timer before the main line it wakes.
inline constexpr int kTimerPriority = 10;
inline constexpr int kMainLinePriority = 9;

// Puts the calling thread under the first-in first-out real-time scheduler at `priority`;
// false, with nothing changed, when that is refused (and from then on without asking again).
bool enter_realtime(int priority);
// Puts the calling thread back under the ordinary scheduler.
void leave_realtime();

}  // namespace pc::host
