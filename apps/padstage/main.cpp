// padstage on this computer: answers --help and --version, boots the host PC, loads the resident
// MIDI driver as the environment asks, and runs the program on it.
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "padstage/version.h"
#include "pc/host/machine.h"
#include "pc/mididrv/live/environment.h"
#include "pc/process.h"

namespace {

constexpr const char* kHelp =
    "       padstage --help | --version\n"
    "\n"
    "Plays the song over and over with the band that the layout file (default.stg) describes,\n"
    "until a key is pressed. A song whose name begins with '-' is named ./NAME or after --.\n"
    "\n"
    "Environment:\n"
    "  PADSTAGE              the folder of the layout file and the pictures\n"
    "  PADSTAGE_MIDI         synth (default), synth:FILE.sf2, port:NAME, port:NUMBER or none\n"
    "  PADSTAGE_MIDI_VECTOR  the interrupt vector of the MIDI driver, 78 to 7F (default 78)\n"
    "\n"
    "Keys:\n"
    "  any key               ends the run\n"
    "  Ctrl-C                ends the run too, as does closing the window\n"
    "  Alt+Enter             toggles the window's full screen\n";

// Writes the front end's own answer; a failed write is said, and is a failure.
int answer(std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces) std::fputs(piece, stdout);
    if (std::fflush(stdout) == 0) return 0;
    std::perror("padstage: standard output");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    if (args.size() > 1) {
        const std::string_view first = args[1];
        if (first == "--help" || first == "-h") return answer({kUsageText, kHelp});
        if (first == "--version" || first == "-V")
            return answer({"padstage ", padstage::kVersion, "\n"});
        if (first == "--") args.erase(args.begin() + 1);
    }
    args.push_back(nullptr);

    pc::host::Machine machine;
    // Static, so that it is released on every way out: the program ends through std::exit.
    static auto midi_driver = pc::mididrv::install_from_environment();
    pc::dos_exit(program_main(static_cast<int>(args.size()) - 1, args.data()));
}
