// The signals that end a run from outside, for every front end: Ctrl-C, a kill's SIGTERM, a
// closed terminal's SIGHUP and Ctrl-\'s SIGQUIT. Each front end says where it installs its
// handlers what they do (end at once, or finish the outputs first).
#pragma once

#include <array>
#include <csignal>

namespace pc::core {

inline constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// How a message names one: "Ctrl-C", "SIGTERM", "SIGHUP" or "SIGQUIT".
constexpr const char* ending_signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "Ctrl-C";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "SIGQUIT";
    }
}

}  // namespace pc::core
