/*
 * Unlinks a path only where lstat, which does not follow links, finds a regular file.
 */
#include "render/shared/written.h"

#include <sys/stat.h>
#include <unistd.h>

namespace render {

void remove_written(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
}

}  // namespace render
