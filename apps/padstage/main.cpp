// padstage on this computer: boots the host PC, loads the resident MIDI driver as the environment
// asks, and runs the program on it.
#include "driver/driver.h"
#include "pc/host/machine.h"
#include "pc/mididrv/environment.h"
#include "pc/process.h"

int main(int argc, char** argv) {
    pc::host::Machine machine;
    // Static, so that it is released on every way out: the program ends through std::exit.
    static auto midi_driver = pc::mididrv::install_from_environment();
    pc::dos_exit(program_main(argc, argv));
}
