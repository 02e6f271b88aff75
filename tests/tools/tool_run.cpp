/*
 * Starts a program with fork and execv, sends its stdout and stderr to two temporary files, and
 * polls with wait4 until it ends. Because the output goes to files and not pipes, a talkative
 * child can't block while the parent only polls. exec_child finishes the child's side, and text_of
 * reads both files once the child has been reaped.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace fixtures {

namespace {

constexpr auto kTimeLimit = std::chrono::minutes(1);

std::string text_of(std::FILE* file) {
    std::string out;
    // The child wrote through the same open file, so the shared offset stands where its output
    // ended.
    std::rewind(file);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) out.append(chunk, n);
    return out;
}

// Between fork and exec: no allocation.
[[noreturn]] void exec_child(char* const* argv, const ToolSetup& setup, int out_fd, int err_fd) {
    // Exit status 126 means the directory change failed, 127 below that execv did.
    if (::chdir(setup.directory.c_str()) != 0) ::_exit(126);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // 0 is a real limit, under which no file can grow; a negative value sets none.
    if (setup.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                           static_cast<rlim_t>(setup.file_size_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    ::execv(argv[0], argv);
    ::_exit(127);
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args, const ToolSetup& setup) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), &std::fclose);
    std::vector<char*> argv;
    // Built before the fork, since the child must not allocate.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(argv.data(), setup, fileno(out.get()), fileno(err.get()));
    ToolRun run;
    if (pid < 0) return run;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    // With no signal asked for, it counts as already sent.
    bool signalled = setup.signal == 0;
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        const auto now = std::chrono::steady_clock::now();
        // Repeats until wait4 reaps the child; its pid can't be reused before that.
        if (now > start + kTimeLimit) ::kill(pid, SIGKILL);
        if (!signalled && now >= start + setup.signal_after) {
            ::kill(pid, setup.signal);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peak_kib = usage.ru_maxrss;
    run.out = text_of(out.get());
    run.err = text_of(err.get());
    return run;
}

}  // namespace fixtures
