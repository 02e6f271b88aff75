// The demo band's instruments, each drawn inside its pad's rectangle, at rest or struck.
#pragma once

#include "svg.h"

namespace band {

enum class Kind {
    kick,
    tom,
    floor_tom,
    snare,
    side_stick,
    crash,
    ride,
    splash,
    china,
    hihat_closed,
    hihat_open,
    hihat_pedal,
    electric_pad,
    clap_pad,
    tambourine,
    cowbell,
};

void draw_instrument(Svg& svg, Kind kind, const Rect& box, bool struck);

}  // namespace band
