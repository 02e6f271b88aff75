// DOS file services through the standard library's buffered streams.
#pragma once

#include <cstdio>

namespace pc {

// Opens a file as fopen does, but a directory is not a file: it fails with errno EISDIR.
[[nodiscard]] std::FILE* dos_open(const char* path, const char* mode);

// The system's text for the error of the last failed call (errno).
[[nodiscard]] const char* dos_error_text();

}  // namespace pc
