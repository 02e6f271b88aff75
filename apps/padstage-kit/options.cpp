#include "apps/padstage-kit/options.h"

#include <getopt.h>

#include <cstdio>
#include <string>

#include "apps/padstage-kit/output_file.h"
#include "padstage/version.h"
#include "pc/console.h"

namespace kit {
namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kHelp =
    "Usage: padstage-kit [OPTION]... [BAND.stg]\n"
    "Shows the band of padstage moving with what is played on a MIDI input\n"
    "(electronic drums, a keyboard, a sequencer), and plays every message through\n"
    "padstage's MIDI output (PADSTAGE_MIDI; FluidSynth by default). A key, Ctrl-C or\n"
    "closing the window ends the session.\n"
    "\n"
    "      --input=NAME|NUMBER  listen on the MIDI input port of that number, else\n"
    "                           the first whose name is or contains NAME (default:\n"
    "                           a port of our own named padstage that other\n"
    "                           programs connect to)\n"
    "      --list-inputs        list the MIDI input ports and exit\n"
    "      --record=FILE.mid    write the session to FILE.mid, a Standard MIDI File\n"
    "                           that padstage plays and padstage-render turns into\n"
    "                           a video\n"
    "      --trace=FILE         write each message's arrival and each frame shown\n"
    "                           after it, one a line, in microseconds of the\n"
    "                           system's monotonic clock\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "The band layout (default.stg) and its pictures are found as padstage finds them\n"
    "(PADSTAGE). On a system that runs a JACK server, the ports are JACK's.\n";

enum LongOnly { kInput = 256, kListInputs, kRecord, kTrace };

const option kLongOptions[] = {
    {"input", required_argument, nullptr, kInput},
    {"list-inputs", no_argument, nullptr, kListInputs},
    {"record", required_argument, nullptr, kRecord},
    {"trace", required_argument, nullptr, kTrace},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

Parsed usage_error(const std::string& message) {
    std::fprintf(stderr, "padstage-kit: %s\n", pc::shown_text(message).c_str());
    std::fputs("Try 'padstage-kit --help' for more information.\n", stderr);
    return {{}, kUsageStatus};
}

// The option getopt_long has just refused, as typed.
std::string refused_option(char** argv) {
    const std::string word = argv[optind - 1];
    if (optopt == 0 || word.starts_with("--")) return word;
    return std::string{'-', static_cast<char>(optopt)};
}

// The front end's own answer; a failed write is said, and is a failure.
Parsed answer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0) return {{}, 0};
    std::perror("padstage-kit: standard output");
    return {{}, 1};
}

}  // namespace

Parsed parse_options(int argc, char** argv) {
    Parsed result;
    Options& o = result.options;
    optind = 1;
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, ":hV", kLongOptions, nullptr)) != -1) {
        switch (opt) {
            case 'h':
                return answer(kHelp);
            case 'V':
                return answer("padstage-kit " + std::string(padstage::kVersion) + "\n");
            case kInput:
                if (*optarg == '\0') return usage_error("--input needs a port's name or number");
                o.input = optarg;
                break;
            case kListInputs:
                o.list_inputs = true;
                break;
            case kRecord:
                o.record_path = optarg;
                break;
            case kTrace:
                o.trace_path = optarg;
                break;
            case ':':
                return usage_error("option '" + refused_option(argv) + "' needs a value");
            default:
                return usage_error("unknown option '" + refused_option(argv) + "'");
        }
    }
    if (argc - optind > 1) return usage_error("more than one band layout given");
    if (!o.record_path.empty() && !o.trace_path.empty() && same_file(o.record_path, o.trace_path))
        return usage_error("--record and --trace name the same file");
    if (optind < argc) o.band = argv[optind];
    return result;
}

}  // namespace kit
