// Console output. Every character takes machine time, as on a text console.
#pragma once

#include <cstddef>

namespace pc {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

void dos_write(int handle, const char* text, std::size_t length);

}  // namespace pc
