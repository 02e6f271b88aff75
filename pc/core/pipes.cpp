/*
 * Turns an open descriptor into a stdio stream served by callbacks, in one of two ways. take_pipe
 * drains the descriptor into a heap buffer first and then answers reads from memory;
 * read_as_service keeps the descriptor and passes through enter_service before each read. Both can
 * be cut short by a break noted in the shared State, the first through the backend's wait, the
 * second through the service entry.
 */
#include "pc/core/pipes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/core/machine.h"
#include "pc/core/state.h"

namespace pc {

bool Backend::wait_readable(int fd) {
    if (break_pending()) return false;
    pollfd ready{fd, POLLIN, 0};
    // Interrupted: by a signal handled without restarting calls, one that stops the run. Any
    // other failure is left for the read that follows to report.
    return ::poll(&ready, 1, -1) > 0 || errno != EINTR;
}

}  // namespace pc

namespace pc::core {
namespace {

constexpr auto kMostPipeBytes = static_cast<std::size_t>(kMostReadBytes);

struct Taken {
    std::vector<char> bytes;
    std::size_t at = 0;
};

ssize_t read_taken(void* cookie, char* buffer, std::size_t size) {
    Taken& taken = *static_cast<Taken*>(cookie);
    // At the end of the bytes this is 0, which stdio takes as end of file. With 10 bytes held and
    // `at` at 8, a request for 4 copies 2.
    const std::size_t count = std::min(size, taken.bytes.size() - taken.at);
    std::memcpy(buffer, taken.bytes.data() + taken.at, count);
    taken.at += count;
    return static_cast<ssize_t>(count);
}

int close_taken(void* cookie) {
    std::unique_ptr<Taken> owned(static_cast<Taken*>(cookie));
    return 0;
}

// Everything the writer sends, or the errno that stopped the reading.
int read_all(int fd, std::vector<char>& bytes) {
    char chunk[1 << 16];
    while (true) {
        if (!state().backend->wait_readable(fd)) return EINTR;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return 0;  // the writer has closed it
        if (n < 0) {
            // Going round again passes through wait_readable, so a break is still checked before
            // the next read.
            if (errno == EAGAIN || errno == EINTR) continue;
            return errno;
        }
        // Tested before the chunk is added, so the buffer never grows past the limit; exactly the
        // limit is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > kMostPipeBytes) return EFBIG;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

ssize_t read_served(void* cookie, char* buffer, std::size_t size) {
    // Not console input or output, so a pending break is acted on here only while
    // break_checking_every_call is set.
    enter_service(false);
    return ::read(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), buffer, size);
}

int seek_served(void* cookie, off64_t* offset, int whence) {
    const off64_t at =
        ::lseek64(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int close_served(void* cookie) {
    return ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)));
}

}  // namespace

std::FILE* read_as_service(int fd) {
    const cookie_io_functions_t io{read_served, nullptr, seek_served, close_served};
    std::FILE* stream =
        fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "rb", io);
    if (stream == nullptr) {
        // close may overwrite errno, and the caller needs the reason the stream could not be made.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

std::FILE* take_pipe(int fd) {
    auto taken = std::make_unique<Taken>();
    const int error = read_all(fd, taken->bytes);
    ::close(fd);
    if (error != 0) {
        errno = error;
        return nullptr;
    }
    const cookie_io_functions_t io{read_taken, nullptr, nullptr, close_taken};
    std::FILE* stream = fopencookie(taken.get(), "rb", io);
    // If no stream was made, the unique_ptr still frees the bytes.
    if (stream != nullptr) static_cast<void>(taken.release());  // close_taken owns it now
    return stream;
}

}  // namespace pc::core
