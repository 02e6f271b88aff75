// DOS services: keyboard, Ctrl-Break, console output, files and exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/console.h"
#include "pc/core/machine.h"
#include "pc/core/pipes.h"
#include "pc/core/state.h"
#include "pc/files.h"
#include "pc/keyboard.h"
#include "pc/process.h"

namespace pc {

// The keyboard services answer for the moment their work is done.
bool dos_key_waiting() {
    Backend& machine = *core::state().backend;
    // The time is charged before the service entry and the look at the keyboard, so a key that
    // arrives during that time is already seen.
    machine.work(kKeyCheckMicroseconds);
    core::enter_service(true);
    return machine.key_waiting();
}

int dos_read_key() {
    Backend& machine = *core::state().backend;
    machine.work(kKeyCheckMicroseconds);
    core::enter_service(true);
    return machine.read_key();
}

void dos_set_break_checking(bool every_call) {
    // boot() turns this off again, so it has to be set after booting.
    core::state().break_checking_every_call = every_call;
}

void dos_set_break_handler(BreakHandler handler) {
    // boot() clears the handler as well, so install it afterwards.
    core::state().break_handler = handler;
}

void dos_write(int handle, const char* text, std::size_t length) {
    core::enter_service(true);
    core::state().backend->console_write(handle, text, length);
}

std::FILE* dos_open(const char* dos_path, const char* mode) {
    core::enter_service(false);
    // The string must stay alive as long as path, which points into it.
    const std::string host = host_path(dos_path);
    const char* path = host.c_str();
    // Opening a pipe for reading would wait for its writer where no break can end the wait.
    struct stat st {};
    if (mode[0] == 'r' && ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // O_NONBLOCK lets the open return at once even when the pipe has no writer yet.
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? nullptr : core::take_pipe(fd);
    }
    // Modes that do not start with 'r' skip the type and size checks below.
    if (mode[0] != 'r') return std::fopen(path, mode);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    // A regular file is held to the same size as a pipe.
    const int error = fstat(fd, &st) != 0                                        ? errno
                      : S_ISDIR(st.st_mode)                                      ? EISDIR
                      : S_ISREG(st.st_mode) && st.st_size > core::kMostReadBytes ? EFBIG
                                                                                 : 0;
    if (error != 0) {
        ::close(fd);
        // close() may change errno, and dos_error_text() reads it for the caller's message.
        errno = error;
        return nullptr;
    }
    // A regular file's reads hear a break while it loads.
    if (S_ISREG(st.st_mode)) return core::read_as_service(fd);
    // What is left here is neither a directory nor a regular file, such as a character device.
    // When fdopen fails the descriptor is still ours to close.
    std::FILE* f = fdopen(fd, mode);
    if (f == nullptr) ::close(fd);
    return f;
}

// Opens only regular files of at most max_bytes, the limit itself included. *file is set only when
// the result is Opened::file, and errno gives the reason only for Opened::failed.
Opened dos_open_bounded(const char* path, long max_bytes, std::FILE** file) {
    core::enter_service(false);
    // Without O_NONBLOCK a pipe with no writer would block here, before the type check can refuse
    // it.
    const int fd = ::open(host_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Opened::failed;
    struct stat st {};
    Opened result = Opened::file;
    if (fstat(fd, &st) != 0) {
        result = Opened::failed;
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        result = Opened::failed;
    } else if (!S_ISREG(st.st_mode)) {
        result = Opened::not_a_file;
    } else if (st.st_size > max_bytes) {
        result = Opened::too_large;
    }
    std::FILE* f = result == Opened::file ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        // Holds EISDIR or the error of fstat or fdopen across the close.
        const int error = errno;
        ::close(fd);
        errno = error;
        // A result still at Opened::file means that fdopen itself failed.
        return result == Opened::file ? Opened::failed : result;
    }
    *file = f;
    return Opened::file;
}

const char* dos_error_text() {
    return std::strerror(errno);
}

void dos_exit(int status) {
    // Buffered output of all open streams is written first, while the backend is still running.
    std::fflush(nullptr);
    core::State& s = core::state();
    // Before boot() there is no backend to shut down, so the process exits directly.
    if (s.backend == nullptr) std::exit(status);
    s.backend->shutdown();
    s.backend->terminate(status);
    std::abort();  // terminate() does not return
}

}  // namespace pc
