// Files that are pipes (FIFOs): taken whole when they are opened, so that the program's reads of
// them never wait, and the only wait, for the writer and all it writes, is one a break ends.
#pragma once

#include <cstdio>

namespace pc::core {

// The most a song file may hold, pipe or regular file: no song comes near it, and a writer that
// never stops cannot use up the memory.
inline constexpr long kMostReadBytes = 256L << 20;

// Reads the pipe behind `fd` (opened with O_NONBLOCK) until its writer closes it, and returns a
// stream over what it wrote; closes `fd` either way. nullptr, with errno set, when a break came
// first (EINTR), the writer sent more than kMostReadBytes (EFBIG), or a read failed.
[[nodiscard]] std::FILE* take_pipe(int fd);

// A stream over the regular file behind `fd` whose every read of the disk is a service call,
// so that a break is heard while a large file loads; owns `fd`. nullptr, with errno set, on
// failure (`fd` closed).
[[nodiscard]] std::FILE* read_as_service(int fd);

}  // namespace pc::core
