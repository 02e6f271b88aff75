// No output may be written over a file the run reads or over another output: files are told
// apart by device and inode, and by their full names while they do not exist yet.
#pragma once

#include <string>
#include <vector>

#include "render/run/options.h"

namespace render {

// A file with what it is to the run ("the song", "the trace").
struct RunFile {
    std::string role;
    std::string path;
};

// What the run reads: the song, the band layout and every picture the layout names (found as
// the program finds them, through PADSTAGE), the soundfont when one is given, and the user's
// recording (--audio).
[[nodiscard]] std::vector<RunFile> run_inputs(const Options& options, const std::string& soundfont);

// Why the run must not start, as a message, when an output is an input or another output;
// empty when every output is a file of its own. Devices such as /dev/null are never refused.
[[nodiscard]] std::string overwrite_problem(const Options& options,
                                            const std::vector<RunFile>& inputs);

}  // namespace render
