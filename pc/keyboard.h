// The DOS keyboard and Ctrl-Break services.
#pragma once

namespace pc {

// The keys the BIOS keyboard buffer holds at most; an extended key takes one place and is read
// as two characters.
inline constexpr int kKeyBufferKeys = 15;

// Function 0Bh: is a character waiting? The character stays in the buffer.
[[nodiscard]] bool dos_key_waiting();

// Function 07h: reads one character without echo, waiting for it when none is there.
int dos_read_key();

// Function 33h, subfunction 01h: checking for Ctrl-Break on every system call (true) or only on
// console input and output (false).
void dos_set_break_checking(bool every_call);

// Interrupt 23h. The handler runs on the main line inside the service call that noticed the
// break; a nonzero result continues the program, zero ends it with status 1.
using BreakHandler = int (*)();
void dos_set_break_handler(BreakHandler handler);

}  // namespace pc
