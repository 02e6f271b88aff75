// padstage-simrun: runs padstage on the simulated PC and exits with the program's status.
//
//   padstage-simrun [options] [--] song.mid [layout.stg ...]
//
// The console is passed through: the program's standard output and standard error reach this
// process's own, apart. Options stand before the program's arguments; "--" ends them, and so
// does the first argument that does not begin with "--".
//
//   --key-at-us N         a key arrives at virtual time N microseconds
//   --key-after-passes N  a key arrives when the timer is put back to the standard rate for the
//                         Nth time (the end of the Nth pass that started the clock)
//   --break-at-us N       a Ctrl-Break arrives at virtual time N microseconds
//   --time-limit-us N     a run that would go past virtual time N microseconds ends with status 3
//   --no-midi-driver      no resident MIDI driver; otherwise a silent one is loaded on vector 78h
//
// Every option may be given more than once (the last time limit counts). Exit status: the
// program's; 2 for a bad option; 3 when the simulated machine ends the run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "pc/mididrv/resident.h"
#include "pc/process.h"
#include "pc/sim/machine.h"

namespace {

constexpr int kBadOption = 2;

[[noreturn]] void bad_option(std::string_view why) {
    std::fprintf(stderr, "padstage-simrun: %.*s\n", static_cast<int>(why.size()), why.data());
    std::exit(kBadOption);
}

std::uint64_t number(const char* option, const char* text) {
    if (text == nullptr) bad_option(std::string(option) + " needs a number");
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') bad_option(std::string(option) + ": not a number: " + text);
    return value;
}

struct Options {
    int first_argument = 1;  // index of the program's first argument
    bool midi_driver = true;
};

// Applies the timed inputs and the limit to the machine and gives back the rest.
Options apply_options(int argc, char** argv, pc::sim::Machine& machine) {
    Options options;
    int& i = options.first_argument;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        const std::string_view option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "--no-midi-driver") {
            options.midi_driver = false;
            continue;
        }
        const std::uint64_t n = number(argv[i], i + 1 < argc ? argv[i + 1] : nullptr);
        ++i;
        if (option == "--key-at-us") {
            machine.key_at(pc::sim::from_us(n));
        } else if (option == "--key-after-passes") {
            machine.key_after_standard_rate(static_cast<int>(n));
        } else if (option == "--break-at-us") {
            machine.break_at(pc::sim::from_us(n));
        } else if (option == "--time-limit-us") {
            machine.set_time_limit(pc::sim::from_us(n));
        } else {
            bad_option(std::string("unknown option ") + std::string(option));
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    pc::sim::Machine machine;
    machine.set_console_passthrough(true);
    pc::mount_folder_variable("PADSTAGE", 'D');  // as padstage does
    const Options options = apply_options(argc, argv, machine);

    std::optional<pc::mididrv::Resident> midi_driver;
    if (options.midi_driver) {
        midi_driver.emplace(std::make_unique<pc::mididrv::SilentOutput>(),
                            pc::mididrv::Settings{.vector = pc::mididrv::kDefaultVector,
                                                  .clock = [&machine] { return machine.now(); }});
    }

    std::vector<char*> program_argv = {argv[0]};
    program_argv.insert(program_argv.end(), argv + options.first_argument, argv + argc);
    program_argv.push_back(nullptr);
    pc::dos_exit(program_main(static_cast<int>(program_argv.size() - 1), program_argv.data()));
}
