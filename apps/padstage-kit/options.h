// The command line of padstage-kit.
#pragma once

#include <optional>
#include <string>

#include "pads/layout.h"

namespace kit {

struct Options {
    std::string input;  // a port's number or name; empty: a virtual port of our own
    bool list_inputs = false;
    std::string record_path;  // empty: no recording
    std::string trace_path;   // empty: no trace
    std::string band = DEFAULT_LAYOUT;
};

// Parsed options, or the exit status when the run ends here (help, version, bad usage).
struct Parsed {
    Options options;
    std::optional<int> exit_status;
};

[[nodiscard]] Parsed parse_options(int argc, char** argv);

}  // namespace kit
