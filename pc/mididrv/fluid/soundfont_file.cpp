/*
 * Opens a soundfont once, checks it through that descriptor and offers a name leading back to it.
 * Checks and later reads thus concern the same file, even if the given path is replaced meanwhile.
 */
#include "pc/mididrv/fluid/soundfont_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::mididrv {
namespace {

// A RIFF file of type "sfbk" (SoundFont 2) or "DLS ".
bool begins_as_soundfont(int fd) {
    char head[12] = {};
    // Bytes 4 to 7 hold the RIFF size and are not checked. A file shorter than 12 bytes is
    // refused.
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    return std::memcmp(head, "RIFF", 4) == 0 &&
           (std::memcmp(head + 8, "sfbk", 4) == 0 || std::memcmp(head + 8, "DLS ", 4) == 0);
}

}  // namespace

SoundfontFile::SoundfontFile(const std::string& name) {
    // Without O_NONBLOCK opening a pipe nobody writes to would wait for a writer.
    fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error(std::string("cannot be read: ") + std::strerror(errno));
    struct stat info {};
    std::string refusal;
    if (fstat(fd_, &info) != 0)
        refusal = std::string("cannot be read: ") + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        refusal = "is a folder";
    else if (!S_ISREG(info.st_mode))
        refusal = "is not a regular file";
    else if (!begins_as_soundfont(fd_))
        refusal = "is not a soundfont";
    if (!refusal.empty()) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        close(fd_);
        throw std::runtime_error(refusal);
    }
    const std::string own = "/proc/self/fd/" + std::to_string(fd_);
    // Where /proc cannot be used, the library gets the original name.
    library_name_ = access(own.c_str(), R_OK) == 0 ? own : name;
}

SoundfontFile::~SoundfontFile() {
    close(fd_);
}

}  // namespace pc::mididrv
