#include "kit/kept_takes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "output_file/output_file.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

constexpr int kMostTries = 1000;

// NAME.kept-DATE-TIME.EXT beside the leftover, for the time it was last written.
fs::path kept_name(const fs::path& target, const fs::path& leftover, std::time_t written,
                   int attempt) {
    std::tm local{};
    localtime_r(&written, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d-%H%M%S", &local);
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of "-" + number.
    std::string name = target.stem().string();
    name += ".kept-";
    name += when;
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += target.extension().string();
    return leftover.parent_path() / name;
}

// A hard link refuses a name that is taken, so that nothing is ever replaced; `error` is set
// when no name could be given.
std::string keep(const fs::path& target, const fs::path& leftover, std::time_t written,
                 int& error) {
    for (int attempt = 1; attempt <= kMostTries; ++attempt) {
        const fs::path name = kept_name(target, leftover, written, attempt);
        if (::link(leftover.c_str(), name.c_str()) == 0) {
            ::unlink(leftover.c_str());
            return name.string();
        }
        if (errno != EEXIST) break;
    }
    error = errno;
    return {};
}

}  // namespace

std::vector<std::string> keep_killed_sessions(const std::string& target, const std::string& what) {
    std::vector<std::string> lines;
    for (const std::string& leftover : output::leftovers(target)) {
        struct stat info {};
        if (::stat(leftover.c_str(), &info) != 0) continue;
        if (info.st_size == 0) {
            ::unlink(leftover.c_str());
            continue;
        }
        int error = 0;
        const std::string kept = keep(fs::path(target), fs::path(leftover), info.st_mtime, error);
        const std::string start = "a session that was killed left " + what + " in " + leftover;
        lines.push_back(kept.empty() ? start + "; it stays there (" + std::strerror(error) + ")"
                                     : start + ": kept as " + kept);
    }
    return lines;
}

}  // namespace kit
