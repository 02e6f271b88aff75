// Files the kit writes as a session goes on: the recording and the trace.
#pragma once

#include <cstdio>
#include <string>

namespace kit {

// Opens `path` for writing as fopen(path, "wb") does, but never waits: a pipe that nothing
// reads fails at once (ENXIO) instead of holding the kit where Ctrl-C cannot end it. nullptr,
// with errno set, on failure.
[[nodiscard]] std::FILE* open_output_file(const std::string& path);

}  // namespace kit
