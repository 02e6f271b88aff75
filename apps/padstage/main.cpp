// padstage on this computer: boots the host PC and runs the program on it.
#include "driver/driver.h"
#include "pc/host/machine.h"
#include "pc/process.h"

int main(int argc, char** argv) {
    pc::host::Machine machine;
    pc::dos_exit(program_main(argc, argv));
}
