#include "apps/padstage-kit/options.h"

#include <getopt.h>

#include <cstdio>
#include <string>

#include "apps/padstage-kit/output_file.h"
#include "padstage/version.h"

namespace kit {
namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kHelp =
    "Usage: padstage-kit [OPTION]... [BAND.stg]\n"
    "Shows the band of padstage moving with what is played on a MIDI input (electronic\n"
    "drums, a keyboard, a sequencer), and plays every message through padstage's MIDI\n"
    "output (PADSTAGE_MIDI; FluidSynth by default). A key, Ctrl-C or closing the window\n"
    "ends the session.\n"
    "\n"
    "      --input=NAME|NUMBER  listen on the MIDI input port of that number, else the first\n"
    "                           whose name is or contains NAME (default: a port of our own\n"
    "                           named padstage that other programs connect to)\n"
    "      --list-inputs        list the MIDI input ports and exit\n"
    "      --record=FILE.mid    write the session to FILE.mid, a Standard MIDI File that\n"
    "                           padstage plays and padstage-render turns into a video\n"
    "      --trace=FILE         write each message's arrival and each frame shown after it,\n"
    "                           one a line, in microseconds of the system's monotonic clock\n"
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

Parsed usage_error(const char* message) {
    if (message != nullptr) std::fprintf(stderr, "padstage-kit: %s\n", message);
    std::fputs("Try 'padstage-kit --help' for more information.\n", stderr);
    return {{}, kUsageStatus};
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
    int opt;
    while ((opt = getopt_long(argc, argv, "hV", kLongOptions, nullptr)) != -1) {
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
            default:
                return usage_error(nullptr);  // getopt has said what was wrong
        }
    }
    if (argc - optind > 1) return usage_error("more than one band layout given");
    if (!o.record_path.empty() && !o.trace_path.empty() && same_file(o.record_path, o.trace_path))
        return usage_error("--record and --trace name the same file");
    if (optind < argc) o.band = argv[optind];
    return result;
}

}  // namespace kit
