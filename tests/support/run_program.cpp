/*
 * Runs a program as a separate process and returns its status, output and peak memory. Standard
 * output and error go to temporary files, so the child cannot block on a full pipe and `wait`
 * reads them only after it has ended. The constructor starts the child, `wait` collects it once,
 * and the destructor kills a child that was not waited for.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

constexpr int kCannotStart = 127;

std::string text_of(std::FILE* file) {
    std::string out;
    // The child wrote through the same open file, which moved the shared position to the end;
    // without the rewind nothing would be read.
    std::rewind(file);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) out.append(chunk, n);
    return out;
}

std::vector<std::string> child_environment(const RunSetup& setup) {
    const auto replaced = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        // `PADSTAGE` is dropped from the inherited environment even when the setup does not name
        // it, so the caller's own value never reaches the child. Names in the setup are dropped
        // here and added again below, which leaves one entry for each.
        return name == "PADSTAGE" ||
               std::any_of(setup.environment.begin(), setup.environment.end(),
                           [&](const auto& added) { return added.first == name; });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!replaced(*e)) env.emplace_back(*e);
    }
    for (const auto& [name, value] : setup.environment) env.push_back(name + "=" + value);
    return env;
}

// The result points into `strings`, which must outlive it and stay unchanged. The null at the end
// is what `execve` stops at.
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
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // A negative limit means none. Both the limit and the ignored signal carry over into the
    // program that is started.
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

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& args, const RunSetup& setup)
    : setup_(setup), out_(std::tmpfile(), &std::fclose), err_(std::tmpfile(), &std::fclose) {
    // Everything `exec_child` needs is built before the fork, since it must not allocate.
    std::vector<std::string> argv_strings = {program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(setup);
    const std::vector<char*> argv = pointers(argv_strings);
    const std::vector<char*> envp = pointers(env_strings);
    pid_ = ::fork();
    if (pid_ == 0)
        exec_child(argv.data(), envp.data(), setup_, fileno(out_.get()), fileno(err_.get()));
    // The failure is kept for `wait`, which hands it back as the run's error text.
    if (pid_ < 0) failure_ = "cannot start " + program.string() + ": " + std::strerror(errno);
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void RunningProgram::signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

ProgramRun RunningProgram::wait() {
    ProgramRun run;
    if (pid_ <= 0) {
        run.err = failure_;
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    // Signal 0 means there is none to send, so it counts as sent already.
    bool signalled = setup_.signal == 0;
    int wstatus = 0;
    rusage usage{};
    // `wait4` returns 0 while the child runs, and fills in the resource usage when it collects it.
    while (::wait4(pid_, &wstatus, WNOHANG, &usage) == 0) {
        const auto now = std::chrono::steady_clock::now();
        // The loop goes on after the kill, so the child is still reaped here; its status is then
        // 128 + 9 = 137.
        if (now > start + setup_.time_limit) ::kill(pid_, SIGKILL);
        if (!signalled && now >= start + setup_.signal_after) {
            ::kill(pid_, setup_.signal);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The child is reaped and its pid may be used again, so the destructor and `signal` must leave
    // it alone.
    pid_ = -1;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.peak_kib = usage.ru_maxrss;
    run.out = text_of(out_.get());
    run.err = text_of(err_.get());
    return run;
}

ProgramRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const RunSetup& setup) {
    // The temporary lives until `wait` has returned, so its destructor finds no child left to
    // kill.
    return RunningProgram(program, args, setup).wait();
}

ProgramRun run_simulated(const std::vector<std::string>& args, const RunSetup& setup) {
    return run_process(PADSTAGE_SIMRUN, args, setup);
}

}  // namespace test_support
