// Opening the files padstage-pic reads: regular files only, so that no pipe or device is waited
// on or read without end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace padpic {

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileClose>;

// Throws std::runtime_error naming the file when it cannot be opened or is no regular file.
[[nodiscard]] InputFile open_input(const std::string& path);

// The whole text of a regular file of at most max_bytes; throws std::runtime_error naming the
// file otherwise, with `what` saying what it should have been.
[[nodiscard]] std::string read_small_file(const std::string& path, std::size_t max_bytes,
                                          const char* what);

}  // namespace padpic
