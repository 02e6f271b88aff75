#include "output_file/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace output {
namespace {

namespace fs = std::filesystem;

constexpr int kPatienceStepMs = 100;
constexpr std::size_t kRandomPart = 6;  // the XXXXXX of a temporary name

[[noreturn]] void fail(const std::string& path, int error) {
    throw std::system_error(error, std::generic_category(), path);
}

// The permissions a new file would get: those of the file it replaces, else 0666 less the
// umask.
mode_t mode_for(const struct stat* replaced) {
    if (replaced != nullptr) return replaced->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of "." + name + ".".
std::string temporary_prefix(const fs::path& target) {
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

bool is_temporary_name(const std::string& prefix, const std::string& name) {
    return name.size() == prefix.size() + kRandomPart && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A link to a file is followed, so that the file itself is replaced, not the link.
std::string resolved(const std::string& path) {
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    return error ? path : file.string();
}

}  // namespace

File::File(const std::string& path) : path_(path), target_(path) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) fail(path, errno);
    if (exists && S_ISDIR(existing.st_mode)) fail(path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        // Never waits for a reader, and never reads: a FIFO with none fails at once (ENXIO).
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail(path, errno);
        pipe_ = S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode);
        // A device is written as a file is; a pipe stays non-blocking, for write()'s patience.
        if (!pipe_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        seekable_ = !pipe_ && ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return;
    }
    if (exists) target_ = resolved(path);
    const fs::path target(target_);
    std::string name = (target.parent_path() / (temporary_prefix(target) + "XXXXXX")).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail(path, errno);
    temporary_ = name;
    // Held until the process ends, however it ends; a file system without locks still works.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    if (::fchmod(fd_, mode_for(exists ? &existing : nullptr)) != 0) {
        const int error = errno;
        close_and_remove();
        fail(path, error);
    }
    seekable_ = true;
}

File::~File() {
    close_and_remove();
}

void File::close_and_remove() {
    if (stream_) {
        stream_.reset();
        fd_ = -1;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool File::wait_for_room() {
    pollfd want{fd_, POLLOUT, 0};
    while (!patient_ || patient_()) {
        const int n = ::poll(&want, 1, kPatienceStepMs);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
    errno = EAGAIN;
    return false;
}

bool File::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_room()) return false;
        } else if (n == 0 || errno != EINTR) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
    }
    return true;
}

std::FILE* File::stream() {
    if (stream_ || fd_ < 0) return stream_.get();
    // The stream's writes cannot wait for room: a pipe waits for its reader in them.
    if (pipe_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    stream_.reset(::fdopen(fd_, "wb"));
    return stream_.get();
}

bool File::commit() {
    if (fd_ < 0) return errno = EBADF, false;
    int error = 0;
    if (stream_) {
        errno = 0;
        if (std::ferror(stream_.get()) != 0 || std::fflush(stream_.get()) != 0)
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && !temporary_.empty() && ::fsync(fd_) != 0) error = errno;
    const int closed = stream_ ? std::fclose(stream_.release()) : ::close(fd_);
    fd_ = -1;
    if (closed != 0 && error == 0) error = errno;
    if (!temporary_.empty() && error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error == 0) temporary_.clear();
    close_and_remove();
    errno = error;
    return error == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code error_a, error_b;
    const fs::path full_a = fs::weakly_canonical(a, error_a);
    const fs::path full_b = fs::weakly_canonical(b, error_b);
    return !error_a && !error_b && full_a == full_b;
}

std::vector<std::string> leftovers(const std::string& target) {
    std::error_code link;
    const fs::path file(fs::is_symlink(target, link) ? resolved(target) : target);
    const fs::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const std::string prefix = temporary_prefix(file);
    std::vector<std::pair<std::int64_t, std::string>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Named as the target is: beside a bare name, a bare name.
        const fs::path name = file.parent_path().empty() ? it->path().filename() : it->path();
        if (!is_temporary_name(prefix, name.filename().string())) continue;
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        // A file nobody holds: its writer has ended.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
            found.emplace_back(static_cast<std::int64_t>(info.st_mtime), name.string());
        ::close(fd);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

}  // namespace output
