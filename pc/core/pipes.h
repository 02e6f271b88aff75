// Files that are pipes (FIFOs): taken whole when they are opened, so that the program's reads of
// them never wait, and the only wait, for the writer and all it writes, is one a break ends.
#pragma once

#include <cstdio>

namespace pc::core {

// Reads the pipe behind `fd` (opened with O_NONBLOCK) until its writer closes it, and returns a
// stream over what it wrote; closes `fd` either way. nullptr, with errno set, when a break came
// first (EINTR), the writer sent more than 256 MiB (EFBIG), or a read failed.
[[nodiscard]] std::FILE* take_pipe(int fd);

}  // namespace pc::core
