#include "tests/support/run_program.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

constexpr auto kRealTimeLimit = std::chrono::minutes(1);
constexpr int kCannotStart = 127;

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

// Between fork and exec: system calls only, nothing allocated.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, const RunSetup& setup,
                             int out_fd, int err_fd) {
    if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) ::_exit(kCannotStart);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    if (setup.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                           static_cast<rlim_t>(setup.file_size_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    ::execve(argv[0], argv, envp);
    ::_exit(kCannotStart);
}

}  // namespace

ProgramRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const RunSetup& setup) {
    std::vector<std::string> argv_strings = {program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(setup);
    const std::vector<char*> argv = pointers(argv_strings);
    const std::vector<char*> envp = pointers(env_strings);

    Capture out, err;
    ProgramRun run;
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(argv.data(), envp.data(), setup, out.fd(), err.fd());
    if (pid < 0) {
        run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    bool signalled = setup.signal == 0;
    int wstatus = 0;
    rusage usage{};
    while (::wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now > start + kRealTimeLimit) ::kill(pid, SIGKILL);
        if (!signalled && now >= start + setup.signal_after) {
            ::kill(pid, setup.signal);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.peak_kib = usage.ru_maxrss;
    run.out = out.text();
    run.err = err.text();
    return run;
}

ProgramRun run_simulated(const std::vector<std::string>& args, const RunSetup& setup) {
    return run_process(PADSTAGE_SIMRUN, args, setup);
}

}  // namespace test_support
