/*
 * Passes a halt to the backend after the usual service entry.
 */
#include "pc/core/state.h"
#include "pc/interrupts.h"

namespace pc {

void halt() {
    core::enter_service(false);
    core::state().backend->halt();
}

}  // namespace pc
