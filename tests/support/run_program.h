// Runs a program in a process of its own for end-to-end tests: its standard output and standard
// error apart, its exit status and its peak memory.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
    long peak_kib = 0;  // the child's largest resident set
};

// The child gets this process's environment without PADSTAGE, plus `environment`.
struct RunSetup {
    std::filesystem::path directory;  // working directory; the current one when empty
    std::vector<std::pair<std::string, std::string>> environment;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes: writes beyond fail as on a full disk
    int signal = 0;             // sent once, this long after the start, when not 0
    std::chrono::microseconds signal_after{0};
};

// `args` follow the program's name. A run that has not ended after a minute of real time is
// killed and reported with status -1.
[[nodiscard]] ProgramRun run_process(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const RunSetup& setup = {});

// padstage on the simulated PC (padstage-simrun): `args` are its options, then the program's
// own arguments.
[[nodiscard]] ProgramRun run_simulated(const std::vector<std::string>& args,
                                       const RunSetup& setup = {});

}  // namespace test_support
