// padstage on this computer: answers --help and --version, boots the host PC, loads the resident
// MIDI driver as the environment asks, and runs the program on it.
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/padstage/driver_trace.h"
#include "command_line/reader.h"
#include "driver/base/console.h"
#include "driver/driver.h"
#include "pads/layout.h"
#include "pc/host/machine.h"
#include "pc/mididrv/live/environment.h"
#include "pc/process.h"

namespace {

constexpr const char* kHelpBeforeLayout =
    "Usage: padstage filename.mid [filename.stg]\n"
    "  or:  padstage --help | --version\n"
    "\n"
    "Plays the song over and over with the band that the layout file (";
constexpr const char* kHelpAfterLayout =
    ")\n"
    "describes, until a key is pressed. A song whose name begins with '-' is named\n"
    "./NAME or after --.\n"
    "\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Keys:\n"
    "  any key               ends the run\n"
    "  Ctrl-C                ends the run too, as does closing the window\n"
    "  Alt+Enter             toggles the window's full screen\n"
    "\n"
    "Environment:\n"
    "  PADSTAGE              the folder of the layout file and the pictures\n"
    "  PADSTAGE_MIDI         synth (default), synth:FILE.sf2, port:NAME, port:NUMBER\n"
    "                        or none\n"
    "  PADSTAGE_MIDI_VECTOR  the MIDI driver's vector, 78 to 7F in hex (default 78)\n"
    "  PADSTAGE_TRACE        a file for every call into the MIDI driver, one a line\n"
    "\n"
    "Exit status: 0 after a key, 1 when the song cannot be read, 2 for a bad option.\n";
const std::string kHelp = kHelpBeforeLayout + std::string(DEFAULT_LAYOUT) + kHelpAfterLayout;

// The front end's own options come first; the first other word is the song, and it and every
// word after it go to the program.
const command_line::Reader kReader({"padstage", kHelp.c_str(),
                                    command_line::Order::kBeforeOperands},
                                   {});

// The window names the song (its file's name) and how to end the run.
std::string window_title(const std::vector<char*>& args) {
    if (args.size() < 2) return "padstage - a key ends it";
    const std::string song = args[1];
    const std::string file = song.substr(song.find_last_of('/') + 1);
    return std::string(shown(file.c_str()).text) + " - padstage - a key ends it";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args{argv[0]};
    if (const std::optional<int> status = kReader.read(
            argc, argv, [](int, const char*) {},
            [&](std::span<char* const> words) {
                args.insert(args.end(), words.begin(), words.end());
            }))
        return *status;

    pc::set_front_end({"padstage", "the song", window_title(args)});
    // The band's folder, of any length, is drive D: for the program's short paths.
    pc::mount_folder_variable("PADSTAGE", 'D');
    args.push_back(nullptr);
    // An ending signal other than Ctrl-C ends the process (as its parent expects of a player
    // with nothing to complete); Ctrl-C is the program's Ctrl-Break.
    pc::host::Machine machine;
    // Static, so that they are released on every way out: the program ends through std::exit.
    // The trace is made first, so that it outlives the driver that calls it.
    static std::optional<padstage::DriverTrace> trace;
    static auto midi_driver = pc::mididrv::install_from_environment();
    const char* trace_path = std::getenv("PADSTAGE_TRACE");
    if (midi_driver && trace_path != nullptr && *trace_path != '\0') {
        trace.emplace(trace_path);
        midi_driver->set_call_hook([](const pc::mididrv::Call& call) { trace->add(call); });
    }
    pc::dos_exit(program_main(static_cast<int>(args.size()) - 1, args.data()));
}
