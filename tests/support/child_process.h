// A child process for the tests: the probe on a pseudo-terminal, or with redirected input and
// its standard output and error read apart.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Ending {
    bool signalled = false;
    int code = -1;  // the exit status, or the signal that ended it
};

// The terminal modes a program may change and must put back that differ between the two, by
// name; empty when they all match.
std::string changed_modes(const termios& before, const termios& after);

class ChildProcess {
  public:
    struct Options {
        bool on_terminal = false;
        // Standard input from this file; empty means a pipe that send() writes to.
        std::string input_file;
        std::vector<std::pair<std::string, std::string>> environment;
        // Killed when the test process ends, however it ends (a server must not outlive a test
        // that a timeout killed).
        bool dies_with_test = false;
    };

    ChildProcess(const std::vector<std::string>& args, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(std::string_view bytes) const;
    void signal(int number) const;
    // Reads output until `text` appears in it (true) or the child ends or time runs out.
    bool wait_for(std::string_view text, std::chrono::seconds limit = std::chrono::seconds(20));
    // Closes the input, reads all remaining output and reaps the child.
    Ending finish();
    [[nodiscard]] pid_t pid() const { return pid_; }

    // On a terminal both streams arrive here, mixed.
    [[nodiscard]] const std::string& out() const { return out_; }
    [[nodiscard]] const std::string& err() const { return err_; }
    // The terminal's modes as they are now (a terminal child only).
    [[nodiscard]] termios terminal_modes() const;
    // The terminal's modes as they were before the child started (a terminal child only):
    // read later, they might already be the child's own.
    [[nodiscard]] const termios& modes_at_start() const { return modes_at_start_; }

  private:
    // One round of reading; true when some output arrived.
    bool read_some(int timeout_ms);
    bool exited();
    void close_input();

    pid_t pid_ = -1;
    int terminal_ = -1, terminal_slave_ = -1;
    int input_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    int status_ = 0;
    termios modes_at_start_{};
    bool reaped_ = false;
};
