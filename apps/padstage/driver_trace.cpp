/*
 * Buffers one text line per driver call and writes the lines out in batches. The first add() opens
 * the file and starts the clock; later calls append, and write once enough bytes or time have
 * gathered. Any failure leads to give_up(), after which add() does nothing, and the destructor
 * writes what is left.
 */
#include "apps/padstage/driver_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "pc/console.h"

namespace padstage {
namespace {

constexpr std::size_t kWriteAtBytes = 64 * 1024;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr auto kWriteAfter = std::chrono::milliseconds(20);

// A pipe whose reader has gone gives EPIPE here, not the signal that would end the program.
ssize_t write_no_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const ssize_t n = write(fd, data, size);
    const int error = errno;
    // The failed write left SIGPIPE pending while blocked. Taking it here, without waiting, keeps
    // it from being delivered when the old mask returns.
    if (n < 0 && error == EPIPE) {
        const timespec at_once{};
        sigtimedwait(&pipe_signal, nullptr, &at_once);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // The signal calls may change errno, which write_out() and give_up() read.
    errno = error;
    return n;
}

}  // namespace

DriverTrace::~DriverTrace() {
    if (state_ != State::open) return;
    write_out();
    // write_out() may have given up and closed the file already, so the state is checked again.
    if (state_ == State::open && close(fd_) != 0) give_up("the trace may have lost its end");
}

void DriverTrace::open_file() {
    // Without waiting for a reader: a pipe nobody reads is refused (ENXIO), not waited on.
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) return give_up("nothing is traced");
    // Only the opening must not wait; later writes to a full pipe should block rather than fail
    // with EAGAIN.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    state_ = State::open;
    start_ = written_ = Clock::now();
}

void DriverTrace::give_up(const char* what_follows) {
    // Reads errno, so callers must leave it as the failing call set it.
    std::fprintf(stderr, "padstage: PADSTAGE_TRACE=%s: %s; %s.\n", pc::shown_text(path_).c_str(),
                 std::strerror(errno), what_follows);
    state_ = State::given_up;
    lines_.clear();
}

void DriverTrace::write_out() {
    for (std::size_t done = 0; done < lines_.size();) {
        const ssize_t n = write_no_sigpipe(fd_, lines_.data() + done, lines_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the message.
            if (n == 0) errno = EIO;
            close(fd_);
            return give_up("the trace ends here");
        }
        done += static_cast<std::size_t>(n);
    }
    lines_.clear();
}

void DriverTrace::add(const pc::mididrv::Call& call) {
    if (state_ == State::unopened) open_file();
    if (state_ != State::open) return;
    const Clock::time_point now = Clock::now();
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    // Formatted by hand: the trace is on for every call of a busy song.
    char line[64];
    // Function 16 with byte 99h, 1234 microseconds after the opening, gives "1234 um 16 99". The
    // parts need at most 24 + 4 + 8 + 3 + 1 = 40 bytes of the 64.
    char* end = std::to_chars(line, line + 24, us).ptr;
    end = std::copy_n(" um ", 4, end);
    end = std::to_chars(end, end + 8, static_cast<unsigned>(call.function)).ptr;
    if (call.function == pc::mididrv::kByte) {
        *end++ = ' ';
        *end++ = kHexDigits[call.byte >> 4];
        *end++ = kHexDigits[call.byte & 0xF];
    }
    *end++ = '\n';
    lines_.append(line, end);
    // Time is looked at only when a call comes: with calls 5 and 25 ms after the opening, the
    // first waits and the second writes both.
    if (lines_.size() < kWriteAtBytes && now - written_ < kWriteAfter) return;
    write_out();
    written_ = now;
}

}  // namespace padstage
