// Console output. Every character takes 50 microseconds of machine time, as on a text console.
#pragma once

#include <cstddef>

namespace pc {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;
inline constexpr unsigned kConsoleCharMicroseconds = 50;

void dos_write(int handle, const char* text, std::size_t length);

}  // namespace pc
