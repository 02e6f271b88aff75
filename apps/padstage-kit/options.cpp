/*
 * Turns the command line into an Options, or into an exit status when the run ends there. One
 * static reader owns the table of long options and the help text; parse_options hands it two
 * callbacks, one storing each option's value and one taking the operands. Both write into the same
 * result, and both throw a Refusal for input they do not accept.
 */
#include "apps/padstage-kit/options.h"

#include <span>
#include <string>

#include "command_line/reader.h"
#include "command_line/refusal.h"
#include "output_file/output_file.h"
#include "pads/layout.h"

namespace kit {
namespace {

using command_line::Refusal;
using command_line::Value;

constexpr const char* kHelpBeforeLayout =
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
    "The band layout (";
constexpr const char* kHelpAfterLayout =
    ") and its pictures are found as padstage finds them\n"
    "(PADSTAGE). On a system that runs a JACK server, the ports are JACK's.\n";
// Must stay above kReader: objects of one file are initialized in the order they are defined, and
// kReader takes kHelp.c_str() while it is being constructed.
const std::string kHelp = kHelpBeforeLayout + std::string(DEFAULT_LAYOUT) + kHelpAfterLayout;

// A new option needs an entry here, a row in kReader's table and a case in take_option, which is
// handed these numbers.
enum LongOnly { kInput = command_line::kLongOnly, kListInputs, kRecord, kTrace };

const command_line::Reader kReader({"padstage-kit", kHelp.c_str()},
                                   {
                                       {"input", kInput, Value::kRequired},
                                       {"list-inputs", kListInputs},
                                       {"record", kRecord, Value::kRequired},
                                       {"trace", kTrace, Value::kRequired},
                                   });

void take_option(Options& o, int opt, const char* value) {
    switch (opt) {
        case kInput:
            // An empty Options::input means the virtual port, so an empty value given by hand is
            // refused instead of quietly becoming the default.
            if (*value == '\0') throw Refusal("--input needs a port's name or number");
            o.input = value;
            break;
        case kListInputs:
            o.list_inputs = true;
            break;
        case kRecord:
            o.record_path = value;
            break;
        case kTrace:
            o.trace_path = value;
            break;
    }
}

void take_band(Options& o, std::span<char* const> operands) {
    if (operands.size() > 1) throw Refusal("more than one band layout given");
    // The check needs both paths, and either option may come first, so it stands here and not in
    // take_option.
    if (!o.record_path.empty() && !o.trace_path.empty() &&
        output::same_file(o.record_path, o.trace_path))
        throw Refusal("--record and --trace name the same file");
    // Without an operand, band keeps the DEFAULT_LAYOUT it was made with.
    if (!operands.empty()) o.band = operands.front();
}

}  // namespace

// When exit_status is set, the options may be only partly filled; main looks at it before it uses
// them.
Parsed parse_options(int argc, char** argv) {
    Parsed result;
    Options& o = result.options;
    result.exit_status = kReader.read(
        argc, argv, [&](int opt, const char* value) { take_option(o, opt, value); },
        [&](std::span<char* const> operands) { take_band(o, operands); });
    return result;
}

}  // namespace kit
