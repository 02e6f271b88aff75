#include "apps/padstage-kit/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

std::FILE* open_output_file(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Writes wait as usual once a reader is there.
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file =
        flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file != nullptr) return file;
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
}

}  // namespace kit
