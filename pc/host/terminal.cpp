/*
 * Switches standard input to unbuffered, unechoed keys and reads it one byte ahead. The modes live
 * in globals because signal handlers, which have no Terminal at hand, must switch them too.
 * byte_waiting() fills the one-byte hold that take_byte() empties, and waited() passes on what a
 * wait found so that the next check need not poll again.
 */
#include "pc/host/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace pc::host {
namespace {

struct termios g_saved {};
struct termios g_program {};
// Changed: the program's modes are in force now. Active: they should be, while the machine runs.
volatile std::sig_atomic_t g_changed = 0;
volatile std::sig_atomic_t g_active = 0;

bool in_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

}  // namespace

Terminal::Terminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
    g_program = g_saved;
    // Enter reads as a carriage return, as on DOS.
    g_program.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    g_program.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    g_program.c_cc[VMIN] = 1;
    g_program.c_cc[VTIME] = 0;
    // Typed-ahead keys stay: a key pressed while loading must still be seen.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_program) == 0) {
        g_changed = 1;
        g_active = 1;
    }
}

void Terminal::restore() {
    // Cleared first, so that a SIGCONT arriving from now on cannot bring the program's modes back.
    g_active = 0;
    restore_terminal_modes();
}

void restore_terminal_modes() noexcept {
    if (g_changed == 0) return;
    g_changed = 0;
    // This also runs inside signal handlers, and the interrupted code may be about to read errno.
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    errno = saved_errno;
}

void reapply_terminal_modes() noexcept {
    // Setting the modes from a background job would raise SIGTTOU, which stops the process by
    // default.
    if (g_active == 0 || g_changed != 0 || !in_foreground()) return;
    const int saved_errno = errno;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_program) == 0) g_changed = 1;
    errno = saved_errno;
}

bool Terminal::byte_waiting() {
    if (ahead_ >= 0) return true;
    if (ended_) return false;
    // The exchange uses the finding up: one check is answered from it, the next one polls.
    if (std::exchange(quiet_until_, {}) > std::chrono::steady_clock::now()) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & POLLNVAL) != 0) {
        ended_ = true;
        return false;
    }
    unsigned char byte;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
        ahead_ = byte;
        return true;
    }
    // A read of 0 bytes is the end of the input; an interrupted or empty read is merely tried
    // again at the next check.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
    return false;
}

void Terminal::waited(bool ready) {
    if (ready) {
        quiet_until_ = {};
        static_cast<void>(byte_waiting());
    } else {
        quiet_until_ = std::chrono::steady_clock::now() + kFreshLook;
    }
}

int Terminal::take_byte() {
    const int byte = ahead_;
    ahead_ = -1;
    return byte;
}

}  // namespace pc::host
