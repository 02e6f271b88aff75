// Runs a program in a process of its own for end-to-end tests: its standard output and standard
// error apart, its exit status and its peak memory; standard input is /dev/null.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProgramRun {
    int status = -1;  // the exit status; 128 + the signal's number when a signal ended it
    std::string out;
    std::string err;
    long peak_kib = 0;  // the child's largest resident set
};

// The child gets this process's environment without PADSTAGE, with `environment` added (each
// replacing a variable of the same name).
struct RunSetup {
    std::filesystem::path directory;  // working directory; the current one when empty
    std::vector<std::pair<std::string, std::string>> environment;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes: writes beyond fail as on a full disk
    int signal = 0;             // sent once, this long after the start, when not 0
    std::chrono::microseconds signal_after{0};
    // A run still going after this long is killed (status 137), so a hang fails the test.
    std::chrono::seconds time_limit = std::chrono::minutes(1);
};

// A program running in the background, for signals sent while it works. `args` follow the
// program's name.
class RunningProgram {
  public:
    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const RunSetup& setup = {});
    // A child still running is killed.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void signal(int number) const;
    // Waits for the end.
    ProgramRun wait();

  private:
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

    RunSetup setup_;
    File out_, err_;
    pid_t pid_ = -1;
    std::string failure_;  // why the child could not be started
};

[[nodiscard]] ProgramRun run_process(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const RunSetup& setup = {});

// padstage on the simulated PC (padstage-simrun): `args` are its options, then the program's
// own arguments.
[[nodiscard]] ProgramRun run_simulated(const std::vector<std::string>& args,
                                       const RunSetup& setup = {});

}  // namespace test_support
