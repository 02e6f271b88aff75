#include "tests/support/virtual_display.h"

#include <csignal>

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";

ChildProcess::Options no_input() {
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    return options;
}

}  // namespace

VirtualDisplay::VirtualDisplay(const std::string& screen)
    : server_({kServer, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-br",
               "-noreset"},
              no_input()) {
    // The server writes its display number once it accepts clients.
    if (!server_.wait_for("\n")) {
        failure_ = "Xvfb did not start: " + server_.err();
        return;
    }
    const std::string& out = server_.out();
    name_.push_back(':');
    name_.append(out, 0, out.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
    // Ended in order, the server takes its lock file and socket away.
    server_.signal(SIGTERM);
    server_.finish();
}
