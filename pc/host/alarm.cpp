#include "pc/host/alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "pc/host/clock.h"

namespace pc::host {
namespace {

void set(int fd, timespec when) {
    const itimerspec setting{{0, 0}, when};
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &setting, nullptr);
}

}  // namespace

Alarm::Alarm() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd");
}

Alarm::~Alarm() {
    close(fd_);
}

void Alarm::arm(Clock::time_point when) {
    armed_.store(when.time_since_epoch().count());
    timespec at = monotonic_timespec(when - kSpunLead);
    // An all-zero time would disarm instead; the clock's first nanosecond has long passed too.
    if (at.tv_sec == 0 && at.tv_nsec == 0) at.tv_nsec = 1;
    set(fd_, at);
}

void Alarm::ring_now() {
    armed_.store(0);
    set(fd_, {0, 1});
}

void Alarm::disarm() {
    set(fd_, {0, 0});
}

void Alarm::wait() const {
    std::uint64_t rings;
    while (read(fd_, &rings, sizeof rings) < 0 && errno == EINTR) {
    }
    // The kernel rang a lead ahead; an arming replaced meanwhile by a later one is left to the
    // caller, which finds nothing due yet.
    const Clock::time_point when{Clock::duration(armed_.load())};
    if (when - Clock::now() <= kSpunLead) spin_until(when);
}

}  // namespace pc::host
