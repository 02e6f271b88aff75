// The demo band's background: a stage with the kit's stands, without the instruments.
#pragma once

#include <vector>

#include "svg.h"

namespace band {

// Where an instrument's stand meets the floor or the drum it is mounted on.
struct Stand {
    double top_x, top_y;
    double foot_x, foot_y;
    bool tripod;  // a floor stand with three legs; otherwise a mounting arm
};

// What holds instruments without being one: a rack's bar, a table, a frame of sample pads.
struct Fixture {
    enum class Kind { bar, table, pad_frame } kind;
    Rect box;
};

void draw_stage(Svg& svg, const std::vector<Stand>& stands, const std::vector<Fixture>& fixtures);

}  // namespace band
