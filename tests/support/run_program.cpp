#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

constexpr auto kRealTimeLimit = std::chrono::minutes(1);

// An unnamed temporary file that catches one of the child's streams.
class Capture {
  public:
    Capture() : file_(std::tmpfile(), &std::fclose) {}
    [[nodiscard]] int fd() const { return fileno(file_.get()); }
    [[nodiscard]] std::string text() const {
        std::string out;
        char chunk[4096];
        ::lseek(fd(), 0, SEEK_SET);
        for (ssize_t n; (n = ::read(fd(), chunk, sizeof chunk)) > 0;)
            out.append(chunk, static_cast<std::size_t>(n));
        return out;
    }

  private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

std::vector<std::string> child_environment(const RunSetup& setup) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "PADSTAGE=", 9) != 0) env.emplace_back(*e);
    }
    for (const auto& [name, value] : setup.environment) env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int wait_with_limit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kRealTimeLimit;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

ProgramRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const RunSetup& setup) {
    std::vector<std::string> argv_strings = {program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(setup);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    Capture out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd(), STDERR_FILENO);
    if (!setup.directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, setup.directory.c_str());
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    ProgramRun run;
    if (spawned != 0) {
        run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return run;
    }
    run.status = wait_with_limit(pid);
    run.out = out.text();
    run.err = err.text();
    return run;
}

ProgramRun run_simulated(const std::vector<std::string>& args, const RunSetup& setup) {
    return run_process(PADSTAGE_SIMRUN, args, setup);
}

}  // namespace test_support
