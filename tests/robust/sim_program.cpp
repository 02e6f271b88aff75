/*
 * Runs program_main inside the calling process on a simulated machine and returns its status and
 * console text. The driver, the observer and both key presses are set up before the call, because
 * a key is what stops the playing. The status comes from a plain return or from a ProgramExit
 * exception.
 */
#include "sim_program.h"

#include <cstdio>
#include <optional>

#include "driver/driver.h"
#include "fuzz/support/session.h"
#include "pc/mididrv/resident.h"

namespace robust {

ProgramRun run_program(const std::vector<std::string>& args, Ending ending,
                       std::unique_ptr<pc::mididrv::Output> output, pc::sim::Observer* observer) {
    fuzz::Session session;
    pc::sim::Machine& machine = session.machine();
    // Declared after the session so that it is destroyed first, while the machine its clock refers
    // to still exists.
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
    // The pointers lead into words, which must not grow or change its strings' storage from here
    // on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    ProgramRun run;
    try {
        run.status = program_main(static_cast<int>(words.size()), argv.data());
    } catch (const pc::sim::ProgramExit& exit) {
        run.status = exit.status;
    }
    run.out = machine.stdout_text();
    run.err = machine.stderr_text();
    return run;
}

}  // namespace robust
