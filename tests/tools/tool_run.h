// Runs a built tool as a child process: its output, status and peak memory, within a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

struct ToolRun {
    int status = -1;  // the exit status; -1 when killed by a signal or the time limit
    std::string out;
    std::string err;
    long peak_kib = 0;  // the child's largest resident set
};

struct ToolSetup {
    std::filesystem::path directory;  // the child's working directory
    long file_size_limit = -1;        // RLIMIT_FSIZE in bytes: writes beyond fail as on a full disk
    int signal = 0;                   // sent once, this long after the start, when not 0
    std::chrono::microseconds signal_after{0};
};

// `args` begin with the program. A run still going after a minute is killed.
[[nodiscard]] ToolRun run_tool(const std::vector<std::string>& args, const ToolSetup& setup);

}  // namespace fixtures
