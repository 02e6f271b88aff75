// What a run of padstage-render makes, and how: its settings, as its command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "pc/video.h"
#include "render/shared/picture_fit.h"
#include "render/timing/frame_times.h"

namespace render {

enum class Aspect { kVga, kSquare };  // 4:3 as on a VGA monitor, or one square pixel per pixel

struct Snapshot {
    pc::sim::Time when;
    std::string path;  // .png or .jpg
};

struct Options {
    int passes = 1;
    bool passes_given = false;
    std::optional<pc::sim::Time> until;
    std::string video_path;   // .mp4, .mov, .mkv or .webm
    std::string sound_path;   // .wav, .flac, .ogg or .opus
    std::string frames_path;  // a pattern with one %d, ending in .png
    std::vector<Snapshot> snapshots;
    std::string trace_path;
    int scale = 4;
    bool scale_given = false;
    Aspect aspect = Aspect::kVga;
    bool aspect_given = false;
    bool raw = false;
    std::optional<FrameSize> size;  // --size
    FrameRate fps = kVgaRefresh;
    bool lossless_audio = false;
    bool yuv444 = false;
    bool alpha = false;          // transparent outside the pads
    std::string audio_path;      // the user's recording as the sound; empty: the synthesizer's
    double audio_offset = 0;     // seconds from the song's start to the recording's
    bool no_audio = false;       // video without sound
    std::optional<int> quality;  // the video encoder's constant-quality factor
    std::string soundfont;       // empty: the synthesizer's own search
    int processors = 1;          // this process may run on (its affinity)
    int threads = 1;             // the synthesizer's; the command line makes it the usable cores
    pc::sim::Time limit = 0;
    // How long the outputs go on after the program's exit (--tail); without it, until the sound
    // has died away.
    std::optional<pc::sim::Time> tail;
    std::vector<std::string> program_args;  // the song, the band and what follows
};

// The size of each frame written, and where the screen is drawn in it.
[[nodiscard]] FrameSize output_size(const Options& options);

}  // namespace render
