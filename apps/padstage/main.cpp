// padstage on this computer: answers --help and --version, boots the host PC, loads the resident
// MIDI driver as the environment asks, and runs the program on it.
#include <getopt.h>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/driver.h"
#include "padstage/version.h"
#include "pc/host/machine.h"
#include "pc/mididrv/live/environment.h"
#include "pc/process.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kHelp =
    "Usage: padstage filename.mid [filename.stg]\n"
    "  or:  padstage --help | --version\n"
    "\n"
    "Plays the song over and over with the band that the layout file (default.stg)\n"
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
    "\n"
    "Exit status: 0 after a key, 1 when the song cannot be read, 2 for a bad option.\n";

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Writes the front end's own answer; a failed write is said, and is a failure.
int answer(std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces) std::fputs(piece, stdout);
    if (std::fflush(stdout) == 0) return 0;
    std::perror("padstage: standard output");
    return 1;
}

int unknown_option(const std::string& option) {
    std::fprintf(stderr,
                 "padstage: unknown option '%s'\nTry 'padstage --help' for more information.\n",
                 shown(option.c_str()).text);
    return kUsageStatus;
}

// The front end's own options come first; the first other word is the song, and it and every
// word after it go to the program. The exit status when the front end answers by itself; none
// when the program is to run on the words from argv[*first_word].
std::optional<int> answer_options(int argc, char** argv, int* first_word) {
    opterr = 0;
    optind = 1;
    const int opt = getopt_long(argc, argv, "+hV", kLongOptions, nullptr);
    if (opt == 'h') return answer({kHelp});
    if (opt == 'V') return answer({"padstage ", padstage::kVersion, "\n"});
    if (opt != -1) {
        const std::string word = argv[optind - 1];
        const bool long_option = word.starts_with("--") || optopt == 0;
        return unknown_option(long_option ? word : std::string{'-', static_cast<char>(optopt)});
    }
    *first_word = optind;
    return std::nullopt;
}

// The window names the song (its file's name) and how to end the run.
std::string window_title(const std::vector<char*>& args) {
    if (args.size() < 2) return "padstage - a key ends it";
    const std::string song = args[1];
    const std::string file = song.substr(song.find_last_of('/') + 1);
    return std::string(shown(file.c_str()).text) + " - padstage - a key ends it";
}

}  // namespace

int main(int argc, char** argv) {
    int first_word = 1;
    if (const std::optional<int> status = answer_options(argc, argv, &first_word)) return *status;
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + first_word, argv + argc);

    pc::set_front_end({"padstage", "the song", window_title(args)});
    // The band's folder, of any length, is drive D: for the program's short paths.
    pc::mount_folder_variable("PADSTAGE", 'D');
    args.push_back(nullptr);
    pc::host::Machine machine;
    // Static, so that it is released on every way out: the program ends through std::exit.
    static auto midi_driver = pc::mididrv::install_from_environment();
    pc::dos_exit(program_main(static_cast<int>(args.size()) - 1, args.data()));
}
