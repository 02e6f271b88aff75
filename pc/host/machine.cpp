#include "pc/host/machine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pc/console.h"
#include "pc/host/clock.h"
#include "pc/host/realtime.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace pc::host {
namespace {

// What a read returns once redirected input has ended and no window can supply a key: DOS's
// end-of-file character.
constexpr int kEndOfInput = 0x1A;

}  // namespace

Machine::Machine(Endings endings) : signals_(endings) {
    boot(*this);
    timer_.start();
}

// While the timer runs faster than its standard rate a song is playing: the main line answers
// its interrupts at a real-time priority where the system grants one, so that a busy machine
// does not hold back the messages it sends.
void Machine::timer_programmed(std::uint32_t divisor) {
    work_.catch_up();
    if (divisor == kStandardTimerDivisor)
        leave_realtime();
    else
        enter_realtime(kMainLinePriority);
    timer_.program(divisor);
}

void Machine::halt() {
    work_.halted();
    const std::uint64_t before = timer_.interrupts_handled();
    timer_.main_line_halts();
    while (true) {
        window_.service(window_keys_);
        // A byte that arrives is read ahead by the wait, which looks at the input anyway.
        if (take_break_note() || take_input_note() || !window_keys_.empty() ||
            terminal_.byte_held())
            break;
        if (timer_.interrupts_handled() != before) break;
        Timer::Clock::time_point next_due;
        if (timer_.deliver_due(next_due)) continue;
        wait_for_event(std::min(next_due, window_.next_frame()));
    }
    timer_.main_line_resumes();
}

void Machine::wait_for_event(Timer::Clock::time_point until) {
    const int input = terminal_.wait_fd();
    std::array<pollfd, 2> fds{{{wakeup_.fd(), POLLIN, 0}, {input, POLLIN, 0}}};
    const bool endless = until == Timer::Clock::time_point::max();
    const Timer::Clock::duration to_go =
        endless ? Timer::Clock::duration::max() : until - Timer::Clock::now();
    if (to_go <= kSpunLead) {
        spin_until(until);
        return;
    }
    const timespec left = endless ? timespec{} : timespec_of(to_go - kSpunLead);
    const timespec* timeout = endless ? nullptr : &left;
    // Interrupted by a signal: its handler rang, and the next wait takes that ring.
    if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0) return;
    if (fds[0].revents != 0) wakeup_.drain();
    if (input >= 0) terminal_.waited(fds[1].revents != 0);
}

// Any thread may take the Ctrl-C; its handler rings the doorbell.
bool Machine::wait_readable(int fd) {
    std::array<pollfd, 2> fds{{{wakeup_.fd(), POLLIN, 0}, {fd, POLLIN, 0}}};
    while (!break_pending()) {
        if (::ppoll(fds.data(), fds.size(), nullptr, nullptr) < 0) {
            if (errno != EINTR) return true;  // the read that follows reports the fault
            continue;
        }
        if (fds[0].revents != 0) wakeup_.drain();
        if (fds[1].revents != 0) return true;
    }
    return false;
}

bool Machine::key_waiting() {
    return !window_keys_.empty() || terminal_.byte_waiting();
}

int Machine::read_key() {
    // Waiting through the keyboard service lets a Ctrl-Break reach its handler meanwhile.
    while (!dos_key_waiting()) {
        if (terminal_.ended() && !window_.is_open()) return kEndOfInput;
        halt();
    }
    if (window_keys_.empty()) return terminal_.take_byte();
    const int key = window_keys_.front();
    window_keys_.pop_front();
    return key;
}

void Machine::console_write(int handle, const char* text, std::size_t length) {
    console_.write(handle == kStderr ? STDERR_FILENO : STDOUT_FILENO, text, length);
}

void Machine::video_mode_set(std::uint8_t mode) {
    if (mode == kMode320x200x256) {
        window_.open();
    } else {
        window_.close();
    }
}

void Machine::shutdown() {
    timer_.stop();
    leave_realtime();
    window_.close();
    terminal_.restore();
    signals_.restore();
}

void Machine::terminate(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace pc::host
