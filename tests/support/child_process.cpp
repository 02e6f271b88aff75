/*
 * Starts a program by fork and exec, either on a pseudo-terminal or on pipes, and gathers its
 * output in memory. `terminal_` being open is what tells the two cases apart later on. Output
 * moves only when `read_some` runs, so both `wait_for` and `finish` keep calling it while they
 * wait. `reaped_` records that the exit status has been collected, after which the pid must not be
 * waited for or killed again.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace {

void must(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

[[noreturn]] void exec_child(const std::vector<std::string>& args,
                             const ChildProcess::Options& options, pid_t test) {
    // The parent is checked after the death signal is set: had the test died before that, no
    // signal would come and the child would already have another parent.
    if (options.dies_with_test && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test))
        _exit(125);
    // Blocked and ignored signals are inherited through exec, so both are put back to the
    // defaults; otherwise the child might not react to a signal the test sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) ::signal(s, SIG_DFL);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace

std::string changed_modes(const termios& before, const termios& after) {
    std::string changed;
    const auto compare = [&](const char* name, auto a, auto b) {
        if (a != b) changed += std::string(changed.empty() ? "" : " ") + name;
    };
    compare("c_lflag", before.c_lflag, after.c_lflag);
    compare("c_iflag", before.c_iflag, after.c_iflag);
    compare("c_oflag", before.c_oflag, after.c_oflag);
    compare("VMIN", before.c_cc[VMIN], after.c_cc[VMIN]);
    compare("VTIME", before.c_cc[VTIME], after.c_cc[VTIME]);
    return changed;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Options& options) {
    // Taken before the fork, so that the child can compare it with its `getppid()`.
    const pid_t test = getpid();
    if (options.on_terminal) {
        must(openpty(&terminal_, &terminal_slave_, nullptr, nullptr, nullptr) == 0, "openpty");
        must(tcgetattr(terminal_slave_, &modes_at_start_) == 0, "tcgetattr");
        pid_ = fork();
        must(pid_ >= 0, "fork");
        if (pid_ == 0) {
            close(terminal_);
            // `login_tty` makes the terminal the child's controlling one and its streams 0 to 2.
            // It closes the descriptor it is given, hence the `dup`. The parent keeps its own
            // slave end open for `terminal_modes`.
            if (login_tty(dup(terminal_slave_)) != 0) _exit(126);
            exec_child(args, options, test);
        }
        return;
    }
    // `in` stays at -1 when input comes from a file, so nothing is closed below and `input_` stays
    // -1.
    std::array<int, 2> in{-1, -1}, out{}, err{};
    // Close-on-exec drops the pipe ends at exec, while the `dup2` copies on 0 to 2 stay. A child
    // that kept the write end of its own input would never see end of file.
    if (options.input_file.empty()) must(pipe2(in.data(), O_CLOEXEC) == 0, "pipe");
    must(pipe2(out.data(), O_CLOEXEC) == 0 && pipe2(err.data(), O_CLOEXEC) == 0, "pipe");
    pid_ = fork();
    must(pid_ >= 0, "fork");
    if (pid_ == 0) {
        const int input =
            options.input_file.empty() ? in[0] : open(options.input_file.c_str(), O_RDONLY);
        if (input < 0) _exit(126);
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        exec_child(args, options, test);
    }
    if (in[0] >= 0) close(in[0]);
    // With the write ends closed here, reading reaches end of file once the child's side has
    // closed them too.
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {terminal_, terminal_slave_, input_, out_fd_, err_fd_})
        if (fd >= 0) close(fd);
}

void ChildProcess::send(std::string_view bytes) const {
    const int fd = terminal_ >= 0 ? terminal_ : input_;
    must(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "send");
}

void ChildProcess::signal(int number) const {
    kill(pid_, number);
}

bool ChildProcess::read_some(int timeout_ms) {
    // A reference, so that closing the stream below also resets the member. On a terminal
    // `err_fd_` is -1, and `poll` skips negative descriptors.
    int& first = terminal_ >= 0 ? terminal_ : out_fd_;
    std::array<pollfd, 2> fds{{{first, POLLIN, 0}, {err_fd_, POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    bool got = false;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        std::array<char, 4096> buffer;
        const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buffer.data(), static_cast<std::size_t>(n));
            got = true;
        } else if (fds[i].fd != terminal_) {
            // End of file or an error retires a pipe. The terminal stays open until the
            // destructor, since other methods use it to tell the mode.
            close(fds[i].fd);
            (i == 0 ? first : err_fd_) = -1;
        }
    }
    return got;
}

bool ChildProcess::exited() {
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

bool ChildProcess::wait_for(std::string_view text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The last read with no wait picks up output written between the timed read and the
        // child's exit.
        if (!read_some(100) && exited() && !read_some(0)) return false;
    }
    return true;
}

void ChildProcess::close_input() {
    if (input_ < 0) return;
    close(input_);
    input_ = -1;
}

Ending ChildProcess::finish() {
    // A child that reads its input to the end can finish only once the pipe is closed.
    close_input();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!exited()) {
        // Reading while waiting keeps the child from blocking on a full pipe. After 30 s it is
        // killed, and the result is then {true, 9}.
        read_some(50);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }
    // Takes what is still buffered after the exit, until 50 ms pass without output.
    while (read_some(50)) {
    }
    if (WIFSIGNALED(status_)) return {true, WTERMSIG(status_)};
    return {false, WEXITSTATUS(status_)};
}

termios ChildProcess::terminal_modes() const {
    termios modes{};
    must(tcgetattr(terminal_slave_, &modes) == 0, "tcgetattr");
    return modes;
}
