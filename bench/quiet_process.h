// Starting another program from a benchmark, its output thrown away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The program (looked up in PATH) with its arguments; its process id, or -1 when it cannot be
// started.
pid_t start_quietly(const std::vector<std::string>& command);
