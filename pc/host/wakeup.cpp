#include "pc/host/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace pc::host {
namespace {

std::atomic<int> g_fd{-1};
std::atomic<bool> g_input_noted{false};

}  // namespace

Wakeup::Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    g_fd.store(fd_);
}

Wakeup::~Wakeup() {
    g_fd.store(-1);
    close(fd_);
}

void Wakeup::drain() const {
    // One read takes the whole count and leaves it at zero.
    std::uint64_t count;
    const ssize_t taken = read(fd_, &count, sizeof count);
    static_cast<void>(taken);  // nothing to take: a ring already taken
}

void Wakeup::ring() noexcept {
    const int fd = g_fd.load();
    if (fd < 0) return;
    const std::uint64_t one = 1;
    const ssize_t written = write(fd, &one, sizeof one);
    static_cast<void>(written);  // a full counter already wakes the halt
}

void note_input() noexcept {
    g_input_noted.store(true);
    Wakeup::ring();
}

bool take_input_note() noexcept {
    return g_input_noted.exchange(false);
}

}  // namespace pc::host
