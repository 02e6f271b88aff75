// Runs a program in a process of its own for end-to-end tests: its standard output and standard
// error apart, and its exit status.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// The child gets this process's environment without PADSTAGE, plus `environment`.
struct RunSetup {
    std::filesystem::path directory;  // working directory; the current one when empty
    std::vector<std::pair<std::string, std::string>> environment;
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
