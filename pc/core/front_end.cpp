/*
 * Holds the process's single FrontEnd; a reference from front_end() sees whatever set_front_end()
 * stores later.
 */
#include <utility>

#include "pc/core/machine.h"

namespace pc {
namespace {

FrontEnd& current() {
    static FrontEnd front_end;
    return front_end;
}

}  // namespace

void set_front_end(FrontEnd front_end) {
    current() = std::move(front_end);
}

const FrontEnd& front_end() {
    return current();
}

}  // namespace pc
