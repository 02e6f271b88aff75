#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/files.h"
#include "picture/picture.h"

namespace {

constexpr char kSeparator = '/';

// Appends text to the path; false when the path would grow past DATA_PATH_MAX characters.
bool append(char* path, std::size_t& length, const char* text) {
    const std::size_t add = std::strlen(text);
    if (add > DATA_PATH_MAX - length) return false;
    std::memcpy(path + length, text, add + 1);
    length += add;
    return true;
}

}  // namespace

std::FILE* open_data_file(const char* name, const char* mode) {
    char path[DATA_PATH_MAX + 1] = "";
    std::size_t length = 0;
    const char* dir = std::getenv("PADSTAGE");
    bool fits = true;
    if (dir != nullptr && dir[0] != '\0') {
        fits = append(path, length, dir);
        if (fits && path[length - 1] != kSeparator) fits = append(path, length, "/");
    }
    if (!fits || !append(path, length, name)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return pc::dos_open(path, mode);
}
