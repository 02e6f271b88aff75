// Removing what a run wrote.
#pragma once

#include <string>

namespace render {

// Removes a file the run made, but never anything that is not a regular file (a device, a
// fifo, a link).
void remove_written(const std::string& path);

}  // namespace render
