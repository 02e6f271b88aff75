/*
 * Holds the caller to the emulated PC's pace. Both pacers keep the moment when the work charged so
 * far would be done, and add each cost to the later of that and now, so idle time earns no credit.
 */
#include "pc/host/console_pacer.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/core/machine.h"
#include "pc/host/clock.h"

namespace pc::host {
namespace {

void write_all(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n > 0) {
            text += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            return;  // a closed or broken stream takes no more output
        }
    }
}

void sleep_until(std::chrono::steady_clock::time_point when) {
    // An absolute deadline, so sleeping again after a signal does not lengthen the wait.
    const timespec ts = monotonic_timespec(when);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

void ConsolePacer::write(int fd, const char* text, std::size_t length) {
    const Clock::time_point now = Clock::now();
    busy_until_ =
        std::max(busy_until_, now) + std::chrono::microseconds(kConsoleCharMicroseconds) * length;
    write_all(fd, text, length);
    if (busy_until_ > Clock::now()) sleep_until(busy_until_);
}

void WorkPacer::spend(std::chrono::microseconds cost) {
    const Clock::time_point now = Clock::now();
    busy_until_ = std::max(busy_until_, now) + cost;
    // Three costs of 4 ms in quick succession lead by about 4, 8 and 12 ms; only the third sleeps,
    // and it sleeps off the whole lead.
    if (busy_until_ - now > kAllowedLead) sleep_until(busy_until_);
}

void WorkPacer::catch_up() {
    if (busy_until_ > Clock::now()) sleep_until(busy_until_);
    busy_until_ = {};
}

}  // namespace pc::host
