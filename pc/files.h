// DOS file services through the standard library's buffered streams.
#pragma once

#include <cstdio>

namespace pc {

// Paths are the host's own, or on a drive that the machine has mounted over a host folder
// ("D:\KICK.RIX", '\' or '/' between the names).
//
// Opens a file as fopen does, but a directory is not a file: it fails with errno EISDIR. For
// reading, a pipe is taken whole first (a break ends the wait for its writer), a regular file
// or a pipe larger than the most a read takes (pc::core::kMostReadBytes) fails with EFBIG, and
// a regular file's reads are service calls that hear a break.
[[nodiscard]] std::FILE* dos_open(const char* path, const char* mode);

// What dos_open_bounded found.
enum class Opened { file, failed, not_a_file, too_large };

// Opens a regular file of at most max_bytes for reading ("rb") without ever waiting on a pipe or
// device. *file is set only for Opened::file; Opened::failed leaves the reason in errno (EISDIR
// for a directory); a pipe, device or socket is Opened::not_a_file.
[[nodiscard]] Opened dos_open_bounded(const char* path, long max_bytes, std::FILE** file);

// The system's text for the error of the last failed call (errno).
[[nodiscard]] const char* dos_error_text();

}  // namespace pc
