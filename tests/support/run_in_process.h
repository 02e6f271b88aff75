// The whole program run in this process on the simulated PC, with the resident MIDI driver
// installed behind an output of the caller's choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/mididrv/output.h"
#include "pc/sim/machine.h"
#include "tests/support/run_program.h"

namespace test_support {

struct Ending {
    int passes;               // a key arrives when the timer has gone back this many times
    std::uint64_t latest_us;  // or at this virtual time, whichever comes first
};

// Runs program_main with the arguments (the program name first is added), the program's state
// reset first; output is the driver's output, or nullptr for no driver at all; the observer, if
// any, watches the machine.
ProgramRun run_in_process(const std::vector<std::string>& args, Ending ending,
                          std::unique_ptr<pc::mididrv::Output> output,
                          pc::sim::Observer* observer = nullptr);

}  // namespace test_support
