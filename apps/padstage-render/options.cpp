#include "apps/padstage-render/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pc/video.h"

namespace render {
namespace {

constexpr const char* kVersion = "1.0.0";
constexpr int kUsageStatus = 2;

constexpr const char* kHelp =
    "Usage: padstage-render [OPTION]... SONG.mid [BAND.stg]\n"
    "Runs padstage on a simulated PC as fast as the processor allows and records what it\n"
    "shows and plays. The song loops as in padstage until the key press chosen below.\n"
    "\n"
    "  -o, --output=FILE        write FILE.mp4, FILE.mkv or FILE.webm (picture and sound,\n"
    "                           through the ffmpeg program) or FILE.wav (sound only);\n"
    "                           may be given once for a video and once for a WAV file\n"
    "      --snapshot=SEC:FILE  write the screen as shown at SEC seconds to FILE.png\n"
    "                           (may be repeated)\n"
    "      --trace=FILE         write what the PC saw, one event a line\n"
    "  -p, --passes=N           press a key as the song's Nth pass ends (default 1)\n"
    "  -u, --until=SEC          press a key at SEC seconds instead\n"
    "      --scale=N            picture scale, 1 to 8 (default 2)\n"
    "      --aspect=4:3|1:1     shape of the picture: a VGA monitor's 4:3 (default) or\n"
    "                           square pixels\n"
    "      --raw                pictures of 320x200, one pixel per VGA pixel\n"
    "      --soundfont=FILE     the General MIDI soundfont for the synthesizer\n"
    "      --ffmpeg=PROGRAM     the ffmpeg program to run (default ffmpeg)\n"
    "      --limit=SEC          stop a run that goes on past SEC seconds of PC time\n"
    "                           (default 3600; 0 for none)\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "The band layout and its pictures are found as padstage finds them (PADSTAGE).\n";

enum LongOnly { kSnapshot = 256, kTrace, kScale, kAspect, kRaw, kSoundfont, kFfmpeg, kLimit };

const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"snapshot", required_argument, nullptr, kSnapshot},
    {"trace", required_argument, nullptr, kTrace},
    {"passes", required_argument, nullptr, 'p'},
    {"until", required_argument, nullptr, 'u'},
    {"scale", required_argument, nullptr, kScale},
    {"aspect", required_argument, nullptr, kAspect},
    {"raw", no_argument, nullptr, kRaw},
    {"soundfont", required_argument, nullptr, kSoundfont},
    {"ffmpeg", required_argument, nullptr, kFfmpeg},
    {"limit", required_argument, nullptr, kLimit},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

struct UsageError {
    std::string message;
};

// Seconds as typed ("12", "0.5") to machine time, to the microsecond.
pc::sim::Time parse_seconds(std::string_view text, const char* what) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 1e7)
        throw UsageError{std::string("invalid ") + what + " '" + copy + "'"};
    return pc::sim::from_us(static_cast<std::uint64_t>(std::llround(seconds * 1e6)));
}

int parse_int(const char* text, int low, int high, const char* what) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < low || value > high)
        throw UsageError{std::string("invalid ") + what + " '" + text + "'"};
    return static_cast<int>(value);
}

void add_output(Options& o, const std::string& path) {
    const bool video = path.ends_with(".mp4") || path.ends_with(".mkv") || path.ends_with(".webm");
    if (!video && !path.ends_with(".wav"))
        throw UsageError{"cannot tell the kind of output '" + path +
                         "' (use .mp4, .mkv, .webm or .wav)"};
    std::string& slot = video ? o.video_path : o.wav_path;
    if (!slot.empty())
        throw UsageError{std::string("more than one ") + (video ? "video" : "WAV") + " output"};
    slot = path;
}

void add_snapshot(Options& o, std::string_view arg) {
    const std::size_t colon = arg.find(':');
    if (colon == std::string_view::npos || colon + 1 == arg.size())
        throw UsageError{"a snapshot is SECONDS:FILE.png, not '" + std::string(arg) + "'"};
    o.snapshots.push_back(
        {parse_seconds(arg.substr(0, colon), "snapshot time"), std::string(arg.substr(colon + 1))});
}

void apply(Options& o, int opt, const char* arg) {
    switch (opt) {
        case 'o':
            add_output(o, arg);
            break;
        case kSnapshot:
            add_snapshot(o, arg);
            break;
        case kTrace:
            o.trace_path = arg;
            break;
        case 'p':
            o.passes = parse_int(arg, 1, 1'000'000, "number of passes");
            o.passes_given = true;
            break;
        case 'u':
            o.until = parse_seconds(arg, "time");
            break;
        case kScale:
            o.scale = parse_int(arg, 1, 8, "scale");
            break;
        case kAspect:
            if (std::string_view(arg) == "4:3")
                o.aspect = Aspect::kVga;
            else if (std::string_view(arg) == "1:1")
                o.aspect = Aspect::kSquare;
            else
                throw UsageError{std::string("invalid aspect '") + arg + "' (4:3 or 1:1)"};
            break;
        case kRaw:
            o.raw = true;
            break;
        case kSoundfont:
            o.soundfont = arg;
            break;
        case kFfmpeg:
            o.ffmpeg = arg;
            break;
        case kLimit:
            o.limit = parse_seconds(arg, "limit");
            break;
        default:
            throw UsageError{};  // getopt has said what was wrong
    }
}

}  // namespace

Parsed parse_options(int argc, char** argv) {
    Parsed result;
    Options& o = result.options;
    o.limit = pc::sim::from_us(3600ull * 1'000'000);
    optind = 1;
    try {
        int opt;
        while ((opt = getopt_long(argc, argv, "o:p:u:hV", kLongOptions, nullptr)) != -1) {
            if (opt == 'h') {
                std::fputs(kHelp, stdout);
                result.exit_status = 0;
                return result;
            }
            if (opt == 'V') {
                std::printf("padstage-render %s\n", kVersion);
                result.exit_status = 0;
                return result;
            }
            apply(o, opt, optarg);
        }
        if (optind >= argc) throw UsageError{"no song given"};
    } catch (const UsageError& e) {
        if (!e.message.empty()) std::fprintf(stderr, "padstage-render: %s\n", e.message.c_str());
        std::fputs("Try 'padstage-render --help' for more information.\n", stderr);
        result.exit_status = kUsageStatus;
        return result;
    }
    o.program_args.assign(argv + optind, argv + argc);
    // A key at a chosen time ends the run by itself unless passes were asked for too.
    if (o.until && !o.passes_given) o.passes = 0;
    if (o.until && o.limit != 0 && *o.until >= o.limit)
        o.limit = *o.until + pc::sim::kUnitsPerSecond;
    return result;
}

FrameSize output_size(const Options& options) {
    if (options.raw) return {pc::kScreenWidth, pc::kScreenHeight};
    const int rows = options.aspect == Aspect::kVga ? pc::kScreenWidth * 3 / 4 : pc::kScreenHeight;
    return {pc::kScreenWidth * options.scale, rows * options.scale};
}

}  // namespace render
