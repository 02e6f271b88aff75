#include <stdlib.h>

#include <array>
#include <string>
#include <utility>

#include "pc/core/machine.h"

namespace pc {
namespace {

constexpr std::size_t kDrives = 26;

// Mounted and read on the main line only.
std::array<std::string, kDrives>& folders() {
    static std::array<std::string, kDrives> f;
    return f;
}

// The drive's index for a letter in either case; kDrives for anything else.
std::size_t drive_index(char letter) {
    if (letter >= 'A' && letter <= 'Z') return static_cast<std::size_t>(letter - 'A');
    if (letter >= 'a' && letter <= 'z') return static_cast<std::size_t>(letter - 'a');
    return kDrives;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

void mount_folder(char drive, std::string host_folder) {
    const std::size_t index = drive_index(drive);
    if (index == kDrives) return;
    folders()[index] = std::move(host_folder);
}

std::string mounted_folder(char drive) {
    const std::size_t index = drive_index(drive);
    if (index == kDrives) return {};
    return folders()[index];
}

void mount_folder_variable(const char* variable, char drive) {
    const char* folder = ::getenv(variable);
    if (folder == nullptr || *folder == '\0') return;
    mount_folder(drive, folder);
    const char root[] = {drive, ':', '\\', '\0'};
    ::setenv(variable, root, 1);
}

// "D:\A\B.RIX" on a drive mounted over FOLDER is FOLDER/A/B.RIX; "D:" alone is FOLDER itself.
std::string host_path(const char* path) {
    if (path[0] == '\0' || path[1] != ':') return path;
    std::string folder = mounted_folder(path[0]);
    if (folder.empty()) return path;
    const char* rest = path + 2;
    while (is_separator(*rest)) ++rest;
    if (*rest == '\0') return folder;
    if (!is_separator(folder.back())) folder += '/';
    for (; *rest != '\0'; ++rest) folder += *rest == '\\' ? '/' : *rest;
    return folder;
}

}  // namespace pc
