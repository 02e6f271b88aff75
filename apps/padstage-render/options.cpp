/*
 * Turns the command line into Options. The reader passes options one at a time to apply(), which
 * parses and stores the value without looking at other options; check_together() then judges the
 * combinations, and parse_options() last fills in the defaults that depend on what was given.
 * Whatever is wrong is reported by throwing a Refusal with the text for the user.
 */
#include "apps/padstage-render/options.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numeric>
#include <span>
#include <string_view>
#include <thread>

#include "command_line/numbers.h"
#include "command_line/reader.h"
#include "command_line/refusal.h"
#include "pc/video.h"
#include "render/shared/frame_names.h"

namespace render {
namespace {

using command_line::Option;
using command_line::Refusal;
using command_line::Value;

// The ranges and defaults in this text are typed by hand, and nothing ties them to the code. The
// scale's 1 to 8 stands again in apply(), the 3600 s limit in parse_options() and the 4 threads in
// kMostDefaultThreads, so a change to one needs the other.
constexpr const char* kHelp =
    "Usage: padstage-render [OPTION]... SONG.mid [BAND.stg]\n"
    "Runs padstage on a simulated PC as fast as the processor allows and records what\n"
    "it shows and plays. The song loops as in padstage until the key press chosen\n"
    "below.\n"
    "\n"
    "  -o, --output=FILE        write FILE.mp4 or FILE.mkv (H.264 and AAC), FILE.webm\n"
    "                           (VP9 and Opus), FILE.mov (ProRes 4444 and PCM):\n"
    "                           picture and sound; FILE.wav, FILE.flac, FILE.ogg\n"
    "                           (Vorbis) or FILE.opus: sound only; or a PNG frame\n"
    "                           sequence such as frames/%05d.png; one of each kind\n"
    "      --snapshot=SEC:FILE  write the screen as shown at SEC seconds to FILE.png\n"
    "                           or FILE.jpg (may be repeated)\n"
    "      --trace=FILE         write what the PC saw, one event a line\n"
    "  -p, --passes=N           press a key as the song's Nth pass ends (default 1)\n"
    "  -u, --until=SEC          press a key at SEC seconds instead\n"
    "      --fps=RATE           frames a second, 1 to 240: 30, 29.97 or 30000/1001\n"
    "                           (default: the VGA's 70.086)\n"
    "      --scale=N            picture scale, 1 to 8 (default 4: 1280x960)\n"
    "      --aspect=4:3|1:1     shape of the picture: a VGA monitor's 4:3 (default)\n"
    "                           or square pixels\n"
    "      --size=WxH           pictures of W x H, the screen fitted in its shape\n"
    "      --raw                pictures of 320x200, one pixel per VGA pixel\n"
    "      --lossless-audio     FLAC sound in a .mkv video\n"
    "      --alpha              transparent outside the pads: PNG pictures, FILE.mov\n"
    "                           (ProRes 4444), FILE.webm (VP9), FILE.mkv (FFV1)\n"
    "      --yuv444             4:4:4 video: every pixel keeps its exact colour, for\n"
    "                           players and editors that take it\n"
    "      --quality=N          constant quality, lower is better: H.264 0 to 51\n"
    "                           (default 16), VP9 0 to 63 (default 24)\n"
    "      --audio=FILE         the sound of FILE (WAV, FLAC, MP3, Opus, M4A...)\n"
    "                           instead of the synthesizer's, from the song's start\n"
    "      --audio-offset=SEC   start it SEC seconds later (negative: earlier)\n"
    "      --no-audio           video without sound\n"
    "      --soundfont=FILE     the General MIDI soundfont for the synthesizer\n"
    "      --threads=N          threads the synthesizer renders with, 1 to 256\n"
    "                           (default: the processors this process may use, at\n"
    "                           most 4)\n"
    "      --limit=SEC          stop a run that goes on past SEC seconds of PC time\n"
    "                           (default 3600; 0 for none)\n"
    "      --tail=SEC           let the sound ring out for SEC seconds after the\n"
    "                           program ends, the last picture held (default: until\n"
    "                           it has died away, at most 10 s; 0 ends with the\n"
    "                           program)\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "The band layout and its pictures are found as padstage finds them (PADSTAGE).\n";

// Codes for the options without a short letter, counted up from the reader's kLongOnly. apply()
// switches over them together with 'o', 'p' and 'u', so they must not collide with those letters.
enum LongOnly {
    kSnapshot = command_line::kLongOnly,
    kTrace,
    kFps,
    kScale,
    kAspect,
    kSize,
    kRaw,
    kLosslessAudio,
    kYuv444,
    kAlpha,
    kQuality,
    kAudio,
    kAudioOffset,
    kNoAudio,
    kSoundfont,
    kThreads,
    kLimit,
    kTail
};

// FluidSynth's own bound on its threads.
constexpr int kMostThreads = 256;
// FluidSynth adds up every thread's buffers on one of them after each stretch, so beyond this
// many a render gets slower again: on 15 cores a 10-minute song's sound took 6.6 s on 1 thread,
// 5.4 s on 2, 5.6 s on 4, 6.6 s on 8 and 11.3 s on 15 (bench_render's thread curve, a busy
// machine; on a quiet one 4 threads were clearly the fastest).
constexpr int kMostDefaultThreads = 4;
// In machine time, as apply() compares it with a tail already parsed: 3600 s exactly is still
// taken.
constexpr pc::sim::Time kLongestTail = 3600 * pc::sim::kUnitsPerSecond;
// The encoders' constant-quality scales.
constexpr int kMostH264Quality = 51;
// The wider of the two scales, and so the bound apply() uses: the output's name may come after
// --quality. check_video_options() narrows it to 51 for H.264.
constexpr int kMostVp9Quality = 63;

// Entries without Value::kRequired are plain switches. A new option needs its code in LongOnly, an
// entry here, a case in apply() and a line in kHelp; apply() has no default case, so a forgotten
// one would be accepted and do nothing.
const command_line::Reader kReader({"padstage-render", kHelp},
                                   {
                                       {"output", 'o', Value::kRequired},
                                       {"snapshot", kSnapshot, Value::kRequired},
                                       {"trace", kTrace, Value::kRequired},
                                       {"passes", 'p', Value::kRequired},
                                       {"until", 'u', Value::kRequired},
                                       {"fps", kFps, Value::kRequired},
                                       {"scale", kScale, Value::kRequired},
                                       {"aspect", kAspect, Value::kRequired},
                                       {"size", kSize, Value::kRequired},
                                       {"raw", kRaw},
                                       {"lossless-audio", kLosslessAudio},
                                       {"yuv444", kYuv444},
                                       {"alpha", kAlpha},
                                       {"quality", kQuality, Value::kRequired},
                                       {"audio", kAudio, Value::kRequired},
                                       {"audio-offset", kAudioOffset, Value::kRequired},
                                       {"no-audio", kNoAudio},
                                       {"soundfont", kSoundfont, Value::kRequired},
                                       {"threads", kThreads, Value::kRequired},
                                       {"limit", kLimit, Value::kRequired},
                                       {"tail", kTail, Value::kRequired},
                                   });

// The longest time an option takes, in seconds.
constexpr double kLongestSeconds = 1e7;

// Seconds as typed ("12", "0.5") to machine time, to the microsecond.
pc::sim::Time parse_seconds(std::string_view text, const char* what) {
    // The range starts at 0, which the unsigned cast below relies on, and its upper end of 1e7 s
    // is 1e13 microseconds, well within 64 bits. Rounding instead of truncating keeps a decimal
    // that a double holds slightly too low from losing a microsecond: "0.5" gives 500000.
    const double seconds = command_line::decimal_number(text, {what, 0, kLongestSeconds});
    return pc::sim::from_us(static_cast<std::uint64_t>(std::llround(seconds * 1e6)));
}

// Seconds that may be negative, to the microsecond.
double parse_offset(const char* text) {
    const double seconds =
        command_line::decimal_number(text, {"offset", -kLongestSeconds, kLongestSeconds});
    // Stays a double in seconds, since machine time as parse_seconds() makes it is unsigned.
    // -0.1234567 is scaled to -123456.7, rounded to -123457 and returned as -0.123457.
    return std::round(seconds * 1e6) / 1e6;
}

// The comparison is by exact bytes, so FILE.MP4 does not count as .mp4.
bool ends_with_any(const std::string& path, std::initializer_list<const char*> endings) {
    for (const char* e : endings)
        if (path.ends_with(e)) return true;
    return false;
}

// The processors this process may run on (its affinity), as taskset or a container sets them.
int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's processor mask is larger than cpu_set_t. The fallback may
    // return 0 for "unknown", hence the lower bound of 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// Sorts an output by its ending into one of three slots in Options, where an empty string means
// not given yet. The branches only choose the slot and its name for the message; the check for a
// second output of that kind and the assignment are shared at the end.
void add_output(Options& o, const std::string& path) {
    std::string* slot = nullptr;
    const char* kind = nullptr;
    // Only a .png name with a percent sign is a pattern. A video called a%b.mp4 falls through to
    // the next branch as an ordinary name, and a plain shot.png matches no branch and is refused
    // as an unknown kind.
    if (path.find('%') != std::string::npos && path.ends_with(".png")) {
        if (!valid_sequence_pattern(path))
            throw Refusal(
                "a frame sequence is named with one %d (such as frames/%05d.png), "
                "not '" +
                path + "'");
        slot = &o.frames_path, kind = "frame sequence";
    } else if (ends_with_any(path, {".mp4", ".mov", ".mkv", ".webm"})) {
        slot = &o.video_path, kind = "video";
    } else if (ends_with_any(path, {".wav", ".flac", ".ogg", ".opus"})) {
        slot = &o.sound_path, kind = "sound";
    } else {
        throw Refusal("cannot tell the kind of output '" + path +
                      "' (use .mp4, .mov, .mkv, .webm, .wav, .flac, .ogg, .opus or NAME%05d.png)");
    }
    // The limit is on kinds, not on endings: a.mp4 and b.webm clash as two videos, while a.mp4 and
    // b.wav go into different slots.
    if (!slot->empty()) throw Refusal(std::string("more than one ") + kind + " output");
    *slot = path;
}

void add_snapshot(Options& o, std::string_view arg) {
    // The first colon ends the time, so the file name may contain more of them:
    // "12.5:shots/a:b.png" is 12.5 s and "shots/a:b.png". A missing file name is caught here, an
    // empty time is left to parse_seconds().
    const std::size_t colon = arg.find(':');
    if (colon == std::string_view::npos || colon + 1 == arg.size())
        throw Refusal("a snapshot is SECONDS:FILE.png or SECONDS:FILE.jpg, not '" +
                      std::string(arg) + "'");
    const std::string path(arg.substr(colon + 1));
    if (!ends_with_any(path, {".png", ".jpg", ".jpeg"}))
        throw Refusal("a snapshot is a .png or .jpg file, not '" + path + "'");
    o.snapshots.push_back({parse_seconds(arg.substr(0, colon), "snapshot time"), path});
}

// A whole number (30), a decimal (29.97) or a fraction (30000/1001), kept as the exact fraction
// it says, from 1 to 240 frames a second.
FrameRate parse_frame_rate(const char* arg) {
    const std::string text(arg);
    // Built before parsing so that the lambda and the checks at the end can throw the same
    // message, which quotes the whole argument and not just the half that failed.
    const Refusal invalid("invalid frame rate '" + text +
                          "' (1 to 240 frames a second, such as 30, 29.97 or 30000/1001)");
    constexpr std::uint64_t kLargest = 1'000'000'000;  // numerator or denominator
    // Reads one side of the fraction as a whole number and a power of ten: "29.97" gives value
    // 2997 and scale 100. Removing only the first point leaves a second one among the digits,
    // where it is refused.
    auto number = [&](const std::string& part, std::uint64_t& value, std::uint64_t& scale) {
        const std::size_t point = part.find('.');
        const std::string digits =
            point == std::string::npos ? part : part.substr(0, point) + part.substr(point + 1);
        // Nine digits keep the value below 10^9 and the scale at 10^9 or less, so the products
        // formed later stay within 10^18 and fit 64 bits.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            throw invalid;
        value = std::stoull(digits);
        scale = 1;
        for (std::size_t i = point == std::string::npos ? 0 : part.size() - point - 1; i > 0; --i)
            scale *= 10;
    };
    // Without a slash, npos makes substr() take the whole text as the numerator, and the
    // denominator keeps its starting value of 1.
    const std::size_t slash = text.find('/');
    std::uint64_t num = 0, num_scale = 1, den = 1, den_scale = 1;
    number(text.substr(0, slash), num, num_scale);
    if (slash != std::string::npos) number(text.substr(slash + 1), den, den_scale);
    // num / num_scale over den / den_scale
    num *= den_scale;
    // Each side's scale moves to the other side, which clears the decimals without rounding:
    // "59.94/2" is 5994 / 100 over 2, so 5994 / 200, and reduces to 2997 / 100.
    den *= num_scale;
    const std::uint64_t common = std::gcd(num, den);
    // Has to stand before the division: for "0/0" the common divisor is itself 0.
    if (num == 0 || den == 0) throw invalid;
    num /= common, den /= common;
    // Tested after reduction, so long spellings of simple rates pass: 30.0000000/1.0000000 has
    // become 30/1. The bounds of 1 and 240 are compared as whole numbers, and the cap on den,
    // tested first, keeps 240 * den from overflowing.
    if (num > kLargest || den > kLargest || num < den || num > 240 * den) throw invalid;
    return {num, den};
}

// WIDTHxHEIGHT, both even, for the codecs' sake.
FrameSize parse_size(const char* arg) {
    int width = 0, height = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed. The fourth, `extra`, only matches when something
    // follows the height, so "640x480p" gives 4 and is refused, as is "640x" with 2.
    if (std::sscanf(arg, "%d%c%d%c", &width, &x, &height, &extra) != 3 || x != 'x' || width < 16 ||
        height < 10 || width > 8192 || height > 8192 || width % 2 != 0 || height % 2 != 0)
        throw Refusal(std::string("invalid size '") + arg +
                      "' (WIDTHxHEIGHT, even numbers from 16x10 to 8192x8192)");
    return {width, height};
}

// Stores one option's value. Giving an option again replaces the earlier value, except that
// snapshots are collected and a second output of the same kind is refused. Rules between options
// belong in check_together(), because at this point the rest of the line may still change the
// picture.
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
            o.passes = command_line::whole_number(arg, {"number of passes", 1, 1'000'000});
            // Tells a typed --passes from the default, which parse_options() needs: with --until,
            // only a typed number is kept.
            o.passes_given = true;
            break;
        case 'u':
            o.until = parse_seconds(arg, "time");
            break;
        case kFps:
            o.fps = parse_frame_rate(arg);
            break;
        case kScale:
            o.scale = command_line::whole_number(arg, {"scale", 1, 8});
            // Records that the option was typed, as its value cannot show it: --scale=4 equals the
            // default and must still be refused beside --size or --raw.
            o.scale_given = true;
            break;
        case kSize:
            o.size = parse_size(arg);
            break;
        case kLosslessAudio:
            o.lossless_audio = true;
            break;
        case kYuv444:
            o.yuv444 = true;
            break;
        case kAlpha:
            o.alpha = true;
            break;
        case kQuality:
            o.quality = command_line::whole_number(arg, {"quality", 0, kMostVp9Quality});
            break;
        case kAudio:
            o.audio_path = arg;
            break;
        case kAudioOffset:
            o.audio_offset = parse_offset(arg);
            break;
        case kNoAudio:
            o.no_audio = true;
            break;
        case kAspect:
            o.aspect_given = true;
            if (std::string_view(arg) == "4:3")
                o.aspect = Aspect::kVga;
            else if (std::string_view(arg) == "1:1")
                o.aspect = Aspect::kSquare;
            else
                throw Refusal(std::string("invalid aspect '") + arg + "' (4:3 or 1:1)");
            break;
        case kRaw:
            o.raw = true;
            break;
        case kSoundfont:
            o.soundfont = arg;
            break;
        case kThreads:
            o.threads = command_line::whole_number(arg, {"number of threads", 1, kMostThreads});
            break;
        case kLimit:
            // 0 is a valid value and stands for no limit, which parse_options() respects when it
            // compares the limit with --until.
            o.limit = parse_seconds(arg, "limit");
            break;
        case kTail:
            o.tail = parse_seconds(arg, "tail");
            // parse_seconds() lets through anything up to kLongestSeconds, so the tighter bound
            // for a tail is checked here.
            if (*o.tail > kLongestTail)
                throw Refusal(std::string("invalid tail '") + arg + "' (at most 3600 s)");
            break;
    }
}

// Where the sound comes from, and what takes it.
void check_sound_options(const Options& o, bool offset_given) {
    // Handles --no-audio without a video first, so the next check only meets a sound output that
    // stands beside a video.
    if (o.no_audio && o.video_path.empty())
        throw Refusal("--no-audio is for a video output (.mp4, .mov, .mkv, .webm)");
    if (o.no_audio && !o.sound_path.empty())
        throw Refusal("--no-audio leaves nothing for the sound output " + o.sound_path);
    // One message covers both conflicts; when both options were given, it names --lossless-audio.
    if (o.no_audio && (o.lossless_audio || !o.audio_path.empty()))
        throw Refusal(std::string("--no-audio and ") +
                      (o.lossless_audio ? "--lossless-audio" : "--audio") +
                      " cannot both be given");
    if (!o.audio_path.empty() && o.video_path.empty() && o.sound_path.empty())
        throw Refusal("--audio is for a video or sound output");
    // Tests whether the option was typed and not its value, so --audio-offset=0 without --audio is
    // refused too.
    if (offset_given && o.audio_path.empty()) throw Refusal("--audio-offset is for --audio");
}

// Transparency, for the outputs that can carry it.
void check_alpha(const Options& o) {
    if (!o.alpha) return;
    if (o.video_path.empty() && o.frames_path.empty() && o.snapshots.empty())
        throw Refusal("--alpha is for pictures: a video, a frame sequence or snapshots");
    if (o.video_path.ends_with(".mp4"))
        throw Refusal(
            "--alpha: an .mp4 video (H.264) cannot be transparent; use .mov, "
            ".webm or .mkv");
    // One JPEG among several snapshots is enough to refuse the run. Frame sequences need no such
    // check, since add_output() takes only .png patterns.
    for (const Snapshot& s : o.snapshots)
        if (!s.path.ends_with(".png"))
            throw Refusal("--alpha: a JPEG snapshot cannot be transparent; use .png");
    if (o.yuv444) throw Refusal("--alpha and --yuv444 cannot both be given");
    // With --alpha an .mkv holds FFV1 instead of H.264, so only .webm is left with a quality to
    // set.
    if (o.quality && !o.video_path.ends_with(".webm"))
        throw Refusal("--quality is for H.264 and VP9 video, not for ProRes or FFV1");
}

// The picture's options that only some videos take.
void check_video_options(const Options& o) {
    // Runs first because the quality check at the end takes an .mkv for H.264, which holds only
    // without --alpha; by then a quality given with --alpha can only belong to a .webm.
    check_alpha(o);
    if (o.yuv444 && o.video_path.empty())
        throw Refusal("--yuv444 is for a video output (.mp4, .mov, .mkv, .webm)");
    if (o.yuv444 && o.video_path.ends_with(".mov"))
        throw Refusal("--yuv444: a .mov video (ProRes 4444) is always 4:4:4");
    if (!o.quality) return;
    if (o.video_path.empty()) throw Refusal("--quality is for a video output (.mp4, .mkv, .webm)");
    if (o.video_path.ends_with(".mov"))
        throw Refusal("--quality is for H.264 and VP9 video, not for ProRes or FFV1");
    // With .mov refused above, a video that is not .webm is .mp4 or .mkv, so H.264. --quality=60
    // passed apply() and is refused here for a.mp4, but stands for a.webm.
    if (!o.video_path.ends_with(".webm") && *o.quality > kMostH264Quality)
        throw Refusal("invalid quality '" + std::to_string(*o.quality) + "' (H.264: 0 to 51)");
}

// The checks of options that depend on one another, once all are known.
void check_together(const Options& o, bool offset_given) {
    if (o.size && o.raw) throw Refusal("--size and --raw cannot both be given");
    // The check above leaves at most one of --size and --raw set, so the message can name the one
    // that clashes. Each of the three options settles the picture's size by itself.
    if (o.scale_given && (o.size || o.raw))
        throw Refusal(std::string("--scale and ") + (o.raw ? "--raw" : "--size") +
                      " cannot both be given");
    if (o.aspect_given && o.raw)
        throw Refusal("--aspect and --raw cannot both be given (--raw shows VGA pixels)");
    // Also refuses the option when there is no video, as an empty path does not end in .mkv.
    if (o.lossless_audio && !o.video_path.ends_with(".mkv"))
        throw Refusal("--lossless-audio is for a .mkv video");
    check_video_options(o);
    check_sound_options(o, offset_given);
    // Comes last so that a more exact complaint wins: --no-audio with no output at all is reported
    // by check_sound_options(). A trace alone is enough to make a run worthwhile.
    if (o.video_path.empty() && o.sound_path.empty() && o.frames_path.empty() &&
        o.snapshots.empty() && o.trace_path.empty())
        throw Refusal("nothing to write: name an output with -o, --snapshot or --trace");
}

}  // namespace

// The caller must look at exit_status before using the options: when it is set, the program is to
// end with that status, and the options may be only partly filled in.
Parsed parse_options(int argc, char** argv) {
    Parsed result;
    Options& o = result.options;
    o.limit = pc::sim::from_us(3600ull * 1'000'000);
    o.processors = usable_processors();
    // Set before reading, so that --threads simply overwrites it. Follows the processors found
    // just above: 2 give 2 threads, 15 give 4.
    o.threads = std::min(o.processors, kMostDefaultThreads);
    bool offset_given = false;
    result.exit_status = kReader.read(
        argc, argv,
        [&](int opt, const char* arg) {
            apply(o, opt, arg);
            offset_given = offset_given || opt == kAudioOffset;
        },
        [&](std::span<char* const> operands) {
            if (operands.empty()) throw Refusal("no song given");
            // Depends on the reader calling this after the last option, when `o` and offset_given
            // are final.
            check_together(o, offset_given);
            o.program_args.assign(operands.begin(), operands.end());
        });
    if (result.exit_status) return result;
    // A key at a chosen time ends the run by itself unless passes were asked for too.
    if (o.until && !o.passes_given) o.passes = 0;
    // A recording is the sound as it was: nothing of it rings out after the program unless
    // asked for.
    if (!o.audio_path.empty() && !o.tail) o.tail = 0;
    // The limit would otherwise stop the run before the chosen key press, so it moves to one
    // second after it, even when --limit was typed: --until=4000 with the default 3600 gives 4001.
    // A limit of 0 is left alone, as it already means none.
    if (o.until && o.limit != 0 && *o.until >= o.limit)
        o.limit = *o.until + pc::sim::kUnitsPerSecond;
    return result;
}

}  // namespace render
