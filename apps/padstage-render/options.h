// The command line of padstage-render.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pc/sim/machine.h"

namespace render {

enum class Aspect { kVga, kSquare };  // 4:3 as on a VGA monitor, or one square pixel per pixel

struct Snapshot {
    pc::sim::Time when;
    std::string path;
};

struct Options {
    int passes = 1;
    bool passes_given = false;
    std::optional<pc::sim::Time> until;
    std::string video_path;  // .mp4, .mkv or .webm
    std::string wav_path;
    std::vector<Snapshot> snapshots;
    std::string trace_path;
    int scale = 2;
    Aspect aspect = Aspect::kVga;
    bool raw = false;
    std::string ffmpeg = "ffmpeg";
    std::string soundfont;  // empty: the synthesizer's own search
    pc::sim::Time limit = 0;
    std::vector<std::string> program_args;  // the song, the band and what follows
};

// Parsed options, or the exit status when the run ends here (help, version, bad usage).
struct Parsed {
    Options options;
    std::optional<int> exit_status;
};

[[nodiscard]] Parsed parse_options(int argc, char** argv);

// The size of each picture written: 320 x 200 when raw, else scaled and shaped.
struct FrameSize {
    int width, height;
};
[[nodiscard]] FrameSize output_size(const Options& options);

}  // namespace render
