// The whole program run in-process on the simulated PC, with the resident MIDI driver installed
// behind an output of the caller's choice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/mididrv/output.h"
#include "pc/sim/machine.h"

namespace robust {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct Ending {
    int passes;               // a key arrives when the timer has gone back this many times
    std::uint64_t latest_us;  // or at this virtual time, whichever comes first
};

// Runs program_main with the arguments (the program name first is added); output is the
// driver's output, or nullptr for no driver at all; the observer, if any, watches the machine.
ProgramRun run_program(const std::vector<std::string>& args, Ending ending,
                       std::unique_ptr<pc::mididrv::Output> output,
                       pc::sim::Observer* observer = nullptr);

}  // namespace robust
