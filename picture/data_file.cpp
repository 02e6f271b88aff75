#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/base/console.h"
#include "pc/files.h"
#include "picture/picture.h"

namespace {

// The separator the program puts between the directory and the name; a directory that already
// ends in a DOS separator (a backslash, or the '/' that DOS takes too) gets none.
constexpr char SEPARATOR = '/';

bool ends_in_separator(const char* path, std::size_t length) {
    return path[length - 1] == SEPARATOR || path[length - 1] == '\\';
}

// Appends text to the path; false when the path would grow past DATA_PATH_MAX characters.
bool append(char* path, std::size_t& length, const char* text) {
    const std::size_t add = std::strlen(text);
    if (add > DATA_PATH_MAX - length) return false;
    std::memcpy(path + length, text, add + 1);
    length += add;
    return true;
}

}  // namespace

bool data_file_path(const char* name, char (&path)[DATA_PATH_MAX + 1]) {
    path[0] = '\0';
    std::size_t length = 0;
    const char* dir = std::getenv("PADSTAGE");
    bool fits = true;
    if (dir != nullptr && dir[0] != '\0') {
        fits = append(path, length, dir);
        if (fits && !ends_in_separator(path, length)) fits = append(path, length, "/");
    }
    if (!fits || !append(path, length, name)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

std::FILE* open_data_file(const char* name, const char* mode) {
    char path[DATA_PATH_MAX + 1];
    if (!data_file_path(name, path)) return nullptr;
    return pc::dos_open(path, mode);
}

pc::Opened open_bounded_data_file(const char* name, long max_bytes, std::FILE** file) {
    char path[DATA_PATH_MAX + 1];
    if (!data_file_path(name, path)) return pc::Opened::failed;
    return pc::dos_open_bounded(path, max_bytes, file);
}

void complain_not_opened(const char* name, pc::Opened why, long max_bytes) {
    switch (why) {
        case pc::Opened::file:
            break;
        case pc::Opened::failed:
            complain("%s: %s\n", shown(name).text, pc::dos_error_text());
            break;
        case pc::Opened::not_a_file:
            complain("%s: not a regular file\n", shown(name).text);
            break;
        case pc::Opened::too_large:
            complain("%s: larger than %ld bytes\n", shown(name).text, max_bytes);
            break;
    }
}

std::FILE* open_picture_file(const char* name, pc::Opened* why) {
    std::FILE* file = nullptr;
    *why = open_bounded_data_file(name, PICTURE_FILE_BYTES_MAX, &file);
    return file;
}
