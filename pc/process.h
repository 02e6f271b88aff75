// Program exit.
#pragma once

namespace pc {

// Ends the program with a status: streams are flushed and the machine is put back as it was.
[[noreturn]] void dos_exit(int status);

}  // namespace pc
