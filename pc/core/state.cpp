/*
 * Holds the one State of the machine and the ways into it. A break takes two steps: request_break
 * only sets a flag, and enter_service later acts on it in the thread that makes the service call,
 * after polling the backend.
 */
#include "pc/core/state.h"

#include <cstdio>
#include <cstdlib>

#include "pc/memory.h"
#include "pc/process.h"

namespace pc::core {

State& state() {
    static State s;
    return s;
}

void enter_service(bool console_io) {
    State& s = state();
    if (s.backend != nullptr) s.backend->poll();
    if (!(console_io || s.break_checking_every_call)) return;
    // Testing and clearing in one exchange makes one request run the handler once.
    if (!s.break_pending.exchange(false)) return;
    if (s.break_handler == nullptr || s.break_handler() == 0) pc::dos_exit(1);
}

}  // namespace pc::core

namespace pc {

std::uint8_t* at(FarPtr p) {
    return core::state().memory.data() + linear(p);
}

Backend& backend() {
    Backend* b = core::state().backend;
    if (b == nullptr) {
        std::fprintf(stderr, "%s: the emulated PC was used before it was booted\n",
                     front_end().name.c_str());
        std::abort();
    }
    return *b;
}

void request_break() {
    core::state().break_pending.store(true);
}

bool break_pending() {
    return core::state().break_pending.load();
}

}  // namespace pc
