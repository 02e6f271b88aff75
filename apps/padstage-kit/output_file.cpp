#include "apps/padstage-kit/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kit {
namespace {

namespace fs = std::filesystem;

std::runtime_error failure(const std::string& path) {
    return std::runtime_error(path + ": " + std::strerror(errno));
}

// A pipe or a device, opened without waiting for a reader; writes wait as usual once one is
// there. -1 with errno set on failure.
int open_straight(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// The permissions a file made by fopen would get: those of the file it replaces, else 0666
// less the umask.
mode_t mode_for(const struct stat* replaced) {
    if (replaced != nullptr) return replaced->st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A temporary file beside `target`; -1 with errno set on failure.
int open_beside(const fs::path& target, const struct stat* replaced, std::string& name) {
    const fs::path folder = target.parent_path();
    const std::string name_there = target.filename().string();
    std::string pattern = (folder / ("." + name_there + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    name = buffer.data();
    if (fchmod(fd, mode_for(replaced)) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), target_(path) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) throw failure(path);
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        throw failure(path);
    }
    int fd = -1;
    if (exists && !S_ISREG(existing.st_mode)) {
        fd = open_straight(path);
    } else {
        // A link to a file is followed, so that the file itself is replaced, not the link.
        std::error_code error;
        if (exists) {
            const fs::path resolved = fs::canonical(path, error);
            if (!error) target_ = resolved.string();
        }
        fd = open_beside(target_, exists ? &existing : nullptr, temporary_);
    }
    if (fd < 0) throw failure(path);
    file_.reset(fdopen(fd, "wb"));
    if (file_ != nullptr) return;
    const int error = errno;
    ::close(fd);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    errno = error;
    throw failure(path);
}

OutputFile::~OutputFile() {
    if (file_ == nullptr) return;
    file_.reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::commit() {
    if (file_ == nullptr) return errno = EBADF, false;
    std::FILE* f = file_.release();
    errno = 0;
    const bool written = std::ferror(f) == 0 && std::fflush(f) == 0;
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (written && !temporary_.empty() && fsync(fileno(f)) != 0) error = errno;
    if (std::fclose(f) != 0 && error == 0) error = errno;
    if (!temporary_.empty()) {
        if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(temporary_.c_str());
    }
    errno = error;
    return error == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // Not there yet: the same name once both are made absolute and cleaned.
    std::error_code error_a, error_b;
    const fs::path full_a = fs::weakly_canonical(a, error_a);
    const fs::path full_b = fs::weakly_canonical(b, error_b);
    return !error_a && !error_b && full_a == full_b;
}

}  // namespace kit
