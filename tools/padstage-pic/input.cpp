/*
 * Opens files for reading and turns each failure into an exception that names the path. The
 * small-file reader goes through the same opening step, so it too refuses anything but regular
 * files.
 */
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace padpic {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw std::runtime_error(path + (": " + why));
}

}  // namespace

InputFile open_input(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail(path, std::strerror(errno));
    struct stat st {};
    const bool measured = ::fstat(fd, &st) == 0;
    // Saved at once, because close() may change errno before the message is made.
    const int error = errno;
    if (!measured || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (!measured) fail(path, std::strerror(error));
        fail(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    InputFile file(::fdopen(fd, "rb"));
    if (!file) {
        // fdopen takes over the descriptor only when it succeeds, so here it still has to be
        // closed by hand.
        const int fdopen_error = errno;
        ::close(fd);
        fail(path, std::strerror(fdopen_error));
    }
    return file;
}

std::string read_small_file(const std::string& path, std::size_t max_bytes, const char* what) {
    const InputFile file = open_input(path);
    // One byte more than allowed: if that byte gets filled, the file is too long, and the rest
    // need not be read.
    std::string text(max_bytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get()) != 0) fail(path, std::strerror(errno));
    if (got > max_bytes)
        fail(path, "larger than " + std::to_string(max_bytes) + " bytes, not " + what);
    text.resize(got);
    return text;
}

}  // namespace padpic
