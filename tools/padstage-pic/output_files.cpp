#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace padpic {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw std::runtime_error(path.string() + (": " + why));
}

// The permissions a file created now gets: 0666 less the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes all bytes to a new temporary file beside the target; its path is given back.
fs::path write_temporary(const fs::path& target, const Bytes& bytes) {
    std::string name =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail(target, std::strerror(errno));
    std::size_t done = 0;
    int error = ::fchmod(fd, new_file_mode()) == 0 ? 0 : errno;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(name.c_str());
        fail(target, std::strerror(error));
    }
    return name;
}

}  // namespace

OutputFiles::~OutputFiles() {
    for (const Pending& p : pending_)
        if (!p.temporary.empty()) ::unlink(p.temporary.c_str());
}

void OutputFiles::add(const fs::path& target, const Bytes& bytes) {
    const auto same = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const Pending& p) { return p.target == target; });
    if (same != pending_.end()) {
        if (same->bytes != bytes) fail(target, "two different files would be written here");
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::exists(status) && (!force_ || fs::is_directory(status)))
        fail(target,
             fs::is_directory(status) ? "is a directory" : "exists already (--force replaces it)");
    pending_.push_back({target, {}, bytes});
    pending_.back().temporary = write_temporary(target, bytes);
}

void OutputFiles::commit() {
    for (Pending& p : pending_) {
        if (::rename(p.temporary.c_str(), p.target.c_str()) != 0)
            fail(p.target, std::strerror(errno));
        p.temporary.clear();
    }
}

void make_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) fail(folder, error.message());
    if (!fs::is_directory(folder)) fail(folder, "not a folder");
}

}  // namespace padpic
