// Marks that many instruments share: sticks, hands and mallets that strike, the rays of a sound,
// and the drum body seen from the front and a little above.
#pragma once

#include <string>

#include "svg.h"

namespace band {

inline constexpr double kPi = 3.14159265358979;
inline const std::string kDark = "#140a0a";

// A stick coming in from the upper right at `angle_degrees`, its tip at (x, y).
void stick(Svg& svg, double x, double y, double length, double angle_degrees);
// The same with a round felt head: a mallet or a beater.
void mallet(Svg& svg, double x, double y, double length, double angle_degrees);
// A flat hand seen from above, fingers pointing up-left, its palm's centre at (x, y).
void hand(Svg& svg, double x, double y, double size);
// Short rays around a point: the sound leaving what was struck.
void rays(Svg& svg, double cx, double cy, double rx, double ry, int count, double length,
          const std::string& colour);
// Arcs to one side of a point, as a sound that carries: `side` 1 to the right, -1 to the left.
void waves(Svg& svg, double x, double y, int count, double spacing, double side,
           const std::string& colour);
// Short strokes beside an object that moves: it is being shaken.
void shake_lines(Svg& svg, double cx, double cy, double half_width, double height);

// A drum with head, shell, hoops and lugs; `shell` names a gradient that has a "-hit" twin.
void shell_drum(Svg& svg, double cx, double top, double rx, double depth, bool struck,
                const std::string& shell);
// The rings a struck head shows.
void head_rings(Svg& svg, double cx, double top, double rx);

}  // namespace band
