/*
 * Calls program_main directly on a simulated machine made for this one run. The optional driver,
 * the observer and the ending keys are set up before the call; afterwards the status and the
 * console text go into a ProgramRun, whose peak_kib stays 0.
 */
#include "tests/support/run_in_process.h"

#include <optional>

#include "driver/base/state.h"
#include "driver/driver.h"
#include "pads/pads.h"
#include "pc/mididrv/resident.h"

namespace test_support {

ProgramRun run_in_process(const std::vector<std::string>& args, Ending ending,
                          std::unique_ptr<pc::mididrv::Output> output,
                          pc::sim::Observer* observer) {
    pc::sim::Machine machine;
    // An exit inside the program then arrives as the ProgramExit caught below.
    machine.set_throw_on_exit(true);
    program_reset();
    // Declared after the machine so that it is destroyed first: its clock refers to the machine.
    std::optional<pc::mididrv::Resident> resident;
    if (output != nullptr) {
        resident.emplace(std::move(output),
                         pc::mididrv::Settings{pc::mididrv::kDefaultVector,
                                               [&machine] { return machine.now(); }});
    }
    if (observer != nullptr) machine.add_observer(observer);
    machine.key_after_standard_rate(ending.passes);
    machine.key_at(pc::sim::from_us(ending.latest_us));
    std::vector<std::string> words{"padstage"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into `words`, which must not change from here on; one argument gives
    // argc 2 and three entries, the last null.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    ProgramRun run;
    try {
        run.status = program_main(static_cast<int>(words.size()), argv.data());
    } catch (const pc::sim::ProgramExit& exit) {
        run.status = exit.status;
    }
    // A run that ended early may leave pictures in the pad table.
    pads_free_all();
    run.out = machine.stdout_text();
    run.err = machine.stderr_text();
    return run;
}

}  // namespace test_support
