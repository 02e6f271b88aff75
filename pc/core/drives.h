// The host path that a path of the program names, through the mounted drives.
#pragma once

#include <string>

namespace pc::core {

[[nodiscard]] std::string host_path(const char* path);

}  // namespace pc::core
