// What a session that was killed left: its recording and trace, written now and then into a
// temporary file beside the names it was given, are kept by the next session given those
// names, under names of their own.
#pragma once

#include <string>
#include <vector>

namespace kit {

// The files a killed session left beside `target`, each renamed to NAME.kept-DATE-TIME.EXT
// (the time it was last written; -2, -3... when that name is taken), never over a file. Empty
// ones (a session killed before anything was written) are removed. Returns one line for each
// file kept, or that could not be: "a session that was killed left PATH: kept as NAME".
[[nodiscard]] std::vector<std::string> keep_killed_sessions(const std::string& target,
                                                            const std::string& what);

}  // namespace kit
