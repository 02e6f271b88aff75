// The command line of padstage-render.
#pragma once

#include <optional>

#include "render/run/options.h"

namespace render {

// Parsed options, or the exit status when the run ends here (help, version, bad usage).
struct Parsed {
    Options options;
    std::optional<int> exit_status;
};

[[nodiscard]] Parsed parse_options(int argc, char** argv);

}  // namespace render
