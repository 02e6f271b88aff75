// Console output. Every character takes machine time, as on a text console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

void dos_write(int handle, const char* text, std::size_t length);

// Text from outside (a name from the command line, the environment, a file or a device) as a
// message may show it: every byte outside printable ASCII (control bytes, DEL, bytes above 127,
// a NUL) written as \xHH, so that no name can drive the terminal. shown_into writes at most
// `room` - 1 characters and a NUL, never cutting an escape in two, and returns how many.
std::size_t shown_into(std::string_view text, char* out, std::size_t room);
[[nodiscard]] std::string shown_text(std::string_view text);

}  // namespace pc
