// Waking on time without spinning, for the host's threads that deliver interrupts: real-time
// scheduling where the system grants it (root, the CAP_SYS_NICE capability, or an RLIMIT_RTPRIO
// such as limits.conf's rtprio gives), the least timer slack, the stack kept in memory.
#pragma once

namespace pc::host {

// Below the priorities that sound servers and synthesizers give their audio threads, so that the
// PC never starves the sound it feeds; the timer's thread above the main line, whose work it
// interrupts.
inline constexpr int kTimerPriority = 10;
inline constexpr int kMainLinePriority = 9;

// Puts the calling thread under the first-in first-out real-time scheduler at `priority`;
// false, with nothing changed, when that is refused (and from then on without asking again).
bool enter_realtime(int priority);
// Puts the calling thread back under the ordinary scheduler.
void leave_realtime();

// Readies the calling thread to deliver interrupts: its sleeps end at their deadlines (not the
// default 50 us after), and the part of its stack that handlers reach stays in memory where the
// system allows. Each is quietly left out when refused: only the wake-ups come later.
void prepare_to_deliver();

}  // namespace pc::host
