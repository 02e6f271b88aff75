/*
 * Searches an ordered list of data folders for a soundfont, the user's folder ahead of the
 * system's. Well-known file names are tried in all folders first; only then are the folders
 * scanned for other .sf2 files. Unreadable or absent folders count as empty.
 */
#include "pc/mididrv/fluid/soundfont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

namespace pc::mididrv {
namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables look the same to callers, so both lead to the defaults.
    return value != nullptr ? value : "";
}

std::vector<fs::path> data_folders() {
    std::vector<fs::path> folders;
    std::string home_data = environment("XDG_DATA_HOME");
    if (home_data.empty() && !environment("HOME").empty())
        home_data = environment("HOME") + "/.local/share";
    if (!home_data.empty()) folders.emplace_back(home_data);
    std::string system_data = environment("XDG_DATA_DIRS");
    if (system_data.empty()) system_data = "/usr/local/share:/usr/share";
    std::istringstream list(system_data);
    // Empty entries are skipped: "/a::/b" gives /a and /b.
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty()) folders.emplace_back(folder);
    return folders;
}

bool is_file(const fs::path& path) {
    std::error_code error;
    // The error_code overload makes a missing path plain false instead of an exception.
    return fs::is_regular_file(path, error);
}

std::string first_sf2_in(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".sf2" && is_file(it->path())) found.push_back(it->path());
    }
    if (found.empty()) return {};
    // Directory order is unspecified; taking the smallest path makes the choice repeatable.
    return std::min_element(found.begin(), found.end())->string();
}

}  // namespace

std::string find_soundfont() {
    const std::vector<fs::path> folders = data_folders();
    for (const fs::path& folder : folders) {
        for (const char* name :
             {"sounds/sf2/default-GM.sf2", "sounds/sf2/FluidR3_GM.sf2", "soundfonts/default.sf2"}) {
            if (is_file(folder / name)) return (folder / name).string();
        }
    }
    // A separate second pass, so a well-known name in a later folder beats an arbitrary file in an
    // earlier one.
    for (const fs::path& folder : folders) {
        for (const char* sub : {"sounds/sf2", "soundfonts"}) {
            std::string any = first_sf2_in(folder / sub);
            if (!any.empty()) return any;
        }
    }
    return {};
}

}  // namespace pc::mididrv
