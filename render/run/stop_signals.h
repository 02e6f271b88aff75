// An ending signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) during a run: the first asks for the run's
// end with every output finished up to that moment; a second one, while the outputs are being
// finished, asks for their end with what they have completed; a third ends the process.
#pragma once

namespace render {

// Installs the handlers for the process.
void catch_stop_signals();

// The first stop signal's number; 0 while none has come.
[[nodiscard]] int stop_signal();
// True once a second stop signal has come.
[[nodiscard]] bool stop_at_once();

// True once half a second has passed since the first stop signal: outputs into pipes whose reader
// takes nothing are no longer waited for, so that the run ends.
[[nodiscard]] bool stop_waited_out();

// "Ctrl-C", "SIGTERM", "SIGHUP" or "SIGQUIT".
[[nodiscard]] const char* stop_signal_name(int signal);

}  // namespace render
