/*
 * Draws the drum kit's instruments as SVG shapes, each placed and sized from the pad rectangle it
 * is given. The public functions either draw their instrument directly or pass proportions and
 * paint names to a shared routine for cymbals, hi-hats or electric pads. SVG paints later shapes
 * over earlier ones, so the order of calls is part of the picture: rods, legs and dark outlines go
 * in before the parts that cover them. Being struck switches to brighter paints and adds sticks,
 * rays, halos or a turned group, and a group must be closed under the same condition that opened
 * it.
 */
#include "drums.h"

#include <cmath>

#include "marks.h"
#include "paint.h"

namespace band {

namespace {

// Shared by the tom, floor tom and snare. The stick grows with the head's radius rx, while the
// rays keep the same numbers on a drum of whatever size.
void drum_hit_marks(Svg& svg, double x, double y, double rx) {
    stick(svg, x, y, rx * 1.25, 52);
    rays(svg, x, y - 1, 3, 2, 6, 4, "#fffbe0");
}

// A cymbal seen a little from above, tilted when struck.
void cymbal(Svg& svg, const Rect& b, bool struck, const std::string& metal, double bell,
            bool upturned) {
    const double cx = b.cx(), cy = b.cy() + 1;
    // A pad 60 wide gives rx = 24 and ry = 6.24. The six units left free at each side hold the
    // rays of a struck cymbal.
    const double rx = b.w / 2.0 - 6, ry = rx * 0.26;
    // The metal is a gradient's id, so "gold" becomes url(#gold) at rest and url(#gold-hit) when
    // struck. A new metal needs both gradients defined.
    const std::string paint = "url(#" + metal + (struck ? "-hit" : "") + ")";
    if (struck) {
        // The rays go in before the group opens, so they lie behind the cymbal and do not tilt
        // with it.
        rays(svg, cx, cy, rx + 1, ry + 2, 14, 4, "#fff6c8");
        svg.begin_group(fmt("transform='rotate(-8 %.2f %.2f)'", cx, cy));
    }
    svg.ellipse(cx, cy, rx, ry, fill_stroke(paint, kDark, 0.7));
    if (upturned) {
        // The second ellipse repaints the inside of the dark ring with the cymbal's own metal,
        // half a unit higher, so the edge looks bent upwards.
        svg.ellipse(cx, cy - 1, rx - 3, ry - 1.5, stroke("#2a1008", 0.8));
        svg.ellipse(cx, cy - 1.5, rx - 4, ry - 2.5, fill(paint));
    }
    // The last two digits of the colour are its opacity, about a quarter here, so the grooves
    // darken whichever metal lies under them.
    svg.ellipse(cx, cy, rx * 0.66, ry * 0.62, stroke("#00000040", 0.7));
    svg.ellipse(cx, cy, rx * 0.4, ry * 0.4, stroke("#00000040", 0.6));
    // The bell's width is a share of the radius: 0.2 of rx = 24 gives 4.8 to each side of the
    // centre.
    svg.ellipse(cx, cy - ry * 0.25, rx * bell, ry * 0.48, fill_stroke(paint, "#00000060", 0.6));
    // The bell's top lies at cy - ry * 0.73. The cap starts 3 above it and is 3.5 tall, so it
    // overlaps the bell by half a unit and leaves no slit.
    svg.rect(cx - 1.2, cy - ry * 0.25 - ry * 0.48 - 3, 2.4, 3.5, fill("url(#chrome)"));
    if (struck) svg.end_group();
}

// The gap lifts the upper cymbal above the lower one and also decides how a hit looks. Above 4 the
// hi-hat counts as open and its upper cymbal tilts; at 4 or less it stays level and a stick is
// drawn.
void hihat(Svg& svg, const Rect& b, bool struck, double gap) {
    const double cx = b.cx(), cy = b.cy() + 3;
    const double rx = b.w / 2.0 - 6, ry = rx * 0.24;
    const std::string paint = struck ? "url(#gold-hit)" : "url(#gold)";
    svg.line(cx, b.y + 2, cx, b.y + b.h, stroke("url(#chrome)", 1.6));
    if (struck) rays(svg, cx, cy - gap / 2, rx + 1, ry + 2, 12, 3.5, "#fff6c8");
    svg.ellipse(cx, cy, rx, ry, fill_stroke(paint, kDark, 0.7));
    svg.ellipse(cx, cy - ry * 0.2, rx * 0.3, ry * 0.4, fill_stroke(paint, "#00000060", 0.5));
    // The lower cymbal is already drawn, so only the upper one tilts. The closing test further
    // down must stay the same as this one.
    if (struck && gap > 4) svg.begin_group(fmt("transform='rotate(-6 %.2f %.2f)'", cx, cy - gap));
    svg.ellipse(cx, cy - gap, rx, ry, fill_stroke(paint, kDark, 0.7));
    svg.ellipse(cx, cy - gap, rx * 0.6, ry * 0.55, stroke("#00000040", 0.6));
    svg.ellipse(cx, cy - gap - ry * 0.25, rx * 0.3, ry * 0.45,
                fill_stroke(paint, "#00000060", 0.5));
    if (struck && gap > 4) svg.end_group();
    // Placed after the group is closed, so the clutch stays upright on the rod even when the
    // cymbal below it tilts.
    svg.rect(cx - 2, cy - gap - ry - 3, 4, 3, fill("url(#chrome)"));
    if (struck && gap <= 4) stick(svg, cx + rx * 0.6, cy - gap - 1, rx * 0.9, 40);
}

void electric_pad(Svg& svg, const Rect& b, bool struck, const std::string& glow) {
    const double cx = b.cx(), cy = b.cy(), rx = b.w / 2.0 - 4, ry = b.h / 2.0 - 4;
    // Any glow other than "cyan" gets the magenta rim, yet the name also goes into the id of the
    // struck gradient, so a third colour needs a change here as well as its gradient.
    const std::string rim = glow == "cyan" ? "#30e0ff" : "#ff40d0";
    svg.rect(cx - rx, cy - ry, 2 * rx, 2 * ry,
             fmt("rx='%.1f' ", ry * 0.5) +
                 fill_stroke(struck ? "url(#glow-" + glow + ")" : "url(#rubber)",
                             struck ? "#ffffff" : rim, struck ? 1.8 : 1.2));
    if (struck) {
        // This outline lies 2 outside the pad's face, within the margin of 4 that rx and ry leave.
        svg.rect(cx - rx - 2, cy - ry - 2, 2 * rx + 4, 2 * ry + 4,
                 fmt("rx='%.1f' ", ry * 0.6) + stroke(rim, 1.2));
        stick(svg, cx + rx * 0.2, cy - ry * 0.1, rx * 1.1, 40);
    } else {
        svg.rect(cx - rx + 3, cy - ry + 3, 2 * rx - 6, 2 * ry - 6,
                 fmt("rx='%.1f' ", ry * 0.4) + stroke("#ffffff30", 0.8));
    }
}

}  // namespace

void kick(Svg& svg, const Rect& b, bool struck) {
    // The shorter side sets the radius, so the drum stays round: a pad 60 by 40 gives r = 17.
    const double cx = b.cx(), cy = b.cy() - 1, r = std::min(b.w, b.h) / 2.0 - 3;
    svg.circle(cx, cy, r, fill_stroke(struck ? "url(#shell-hit)" : "url(#shell)", kDark, 1));
    svg.circle(cx, cy, r - 3.2,
               fill_stroke(struck ? "url(#kick-flash)" : "url(#kick-head)", "url(#chrome)", 2.2));
    for (int i = 0; i < 10; ++i) {
        // The half step puts the ten lugs at 18, 54, 90 degrees and so on, with one exactly at the
        // bottom and one at the top.
        const double a = 2 * kPi * (i + 0.5) / 10;
        svg.circle(cx + (r - 1.5) * std::cos(a), cy + (r - 1.5) * std::sin(a), 1.4,
                   fill("url(#chrome)"));
    }
    const std::string mark = struck ? "#ff7a30" : "#e8e4d8";
    svg.circle(cx, cy, r * 0.42, stroke(mark, 1.6));
    // A five-pointed star in one line: from the lower left point up to the tip, down to the lower
    // right, across to the left arm, along to the right arm and back.
    svg.path(fmt("M%.2f %.2f l4 -9 l4 9 l-10 -5.6 h12 z", cx - 4, cy + 4), fill(mark));
    if (struck) {
        svg.circle(cx, cy, r * 0.7, stroke("#ffffff", 1));
        svg.circle(cx, cy, r + 1.8, stroke("#fff2c0", 1.2));
    }
}

void tom(Svg& svg, const Rect& b, bool struck) {
    // The drum stands to the left to leave room for the stick. On a pad 60 wide rx is 24 and the
    // shell ends 51 from the left edge, with 9 free.
    const double rx = b.w * 0.4, cx = b.x + rx + 3;
    const double top = b.y + 10 + rx * 0.34;
    // Takes the head's offset, a bottom curve as high as the head's and a margin of 2 from the
    // height. For a pad 60 by 60 that is 60 - 18.16 - 8.16 - 2 = 31.68. The height must exceed 12
    // + rx * 0.68 for the depth to stay positive.
    const double depth = (b.h - (top - b.y) - rx * 0.34 - 2);
    shell_drum(svg, cx, top, rx, depth, struck, "shell");
    if (struck) drum_hit_marks(svg, cx + rx * 0.25, top - 1, rx);
}

void floor_tom(Svg& svg, const Rect& b, bool struck) {
    const double rx = b.w * 0.4, cx = b.x + rx + 3;
    const double top = b.y + 10 + rx * 0.34;
    const double depth = b.h * 0.5;
    // The legs splay from 0.8 of the radius to one unit beyond it. They are drawn before the
    // shell, which then covers their upper ends.
    for (double side : {-1.0, 1.0})
        svg.line(cx + side * rx * 0.8, top + depth, cx + side * (rx + 1), b.y + b.h - 1,
                 stroke("url(#chrome)", 1.6));
    shell_drum(svg, cx, top, rx, depth, struck, "shell");
    if (struck) drum_hit_marks(svg, cx + rx * 0.25, top - 1, rx);
}

void snare(Svg& svg, const Rect& b, bool struck) {
    const double rx = b.w * 0.4, cx = b.x + rx + 3;
    const double top = b.y + 12 + rx * 0.34;
    shell_drum(svg, cx, top, rx, b.h * 0.28, struck, "chrome");
    if (struck) drum_hit_marks(svg, cx + rx * 0.15, top, rx);
}

void side_stick(Svg& svg, const Rect& b, bool struck) {
    const double rx = b.w * 0.36, cx = b.x + rx + 2;
    const double top = b.y + 8 + rx * 0.34;
    // The drum is passed as not struck even on a hit, because the stick and the flash at the rim
    // show the stroke.
    shell_drum(svg, cx, top, rx, b.h * 0.3, false, "chrome");
    // The stick lies on the head with its shoulder on the rim; a side stick lifts and drops it.
    const double rim_x = cx + rx, rim_y = top;
    // The outer end of the stick is 7 above the rim at rest and 3 above it on a hit, while the
    // inner end stays put.
    const double lift = struck ? 0 : 4;
    const double x0 = cx - rx * 0.5, y0 = top + 1;
    const double x1 = rim_x + 9, y1 = rim_y - 3 - lift;
    // The same line twice, dark and wide, then light and narrow, leaves an outline of 0.7 along
    // each side.
    svg.line(x0, y0, x1, y1, stroke(kDark, 3.6));
    svg.line(x0, y0, x1, y1, stroke("#e6be84", 2.2));
    if (struck) {
        rays(svg, rim_x - 1, rim_y - 1, 2.5, 2, 7, 4.5, "#ffffff");
        svg.circle(rim_x - 1, rim_y - 1, 2, fill("#ffffff"));
    }
}

void hihat_pedal(Svg& svg, const Rect& b, bool struck) {
    const double x0 = b.x + 4, x1 = b.x + b.w - 6, base = b.y + b.h - 3;
    svg.line(b.cx() + 6, b.y, b.cx() + 6, base - 6, stroke("url(#chrome)", 1.6));
    svg.rect(x0 - 1, base - 1, x1 - x0 + 3, 3, fill_stroke("#30343c", kDark, 0.6));
    // Only the toe at the right moves, from 12 above the base down to 4. The heel at x0 stays
    // fixed, so the plate seems to hinge there.
    const double toe = struck ? base - 4 : base - 12;
    svg.path(fmt("M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f Z", x0, base - 1, x1, toe, x1 + 1,
                 toe + 3.5, x0, base + 1.5),
             fill_stroke(struck ? "url(#chrome-hit)" : "url(#chrome)", kDark, 0.7));
    if (struck) rays(svg, x1 - 2, toe - 1, 2, 1.5, 6, 4, "#ffffff");
}

void hand_clap(Svg& svg, const Rect& b, bool struck) {
    // Drawn at rest in both states, because the struck pad would bring a drumstick with it. The
    // glowing face is laid over it instead.
    electric_pad(svg, b, false, "magenta");
    if (struck) {
        const double cx = b.cx(), cy = b.cy(), rx = b.w / 2.0 - 4, ry = b.h / 2.0 - 4;
        svg.rect(cx - rx, cy - ry, 2 * rx, 2 * ry,
                 fmt("rx='%.1f' ", ry * 0.5) + fill_stroke("url(#glow-magenta)", "#ffffff", 1.8));
    }
    // Two palms: apart at rest, together with a burst when struck.
    const double cx = b.cx(), cy = b.cy();
    // Each palm is 3.2 wide from its centre, so at 2.6 from the middle they overlap, and at 6.5
    // they stand clear of each other.
    const double apart = struck ? 2.6 : 6.5;
    const double tilt = struck ? 10 : 28;
    for (double side : {-1.0, 1.0}) {
        // The sign of side mirrors the turn, and the pivot lies 3 below the palm's centre, so the
        // fingertips lean outwards like a V.
        svg.begin_group(
            fmt("transform='rotate(%.1f %.2f %.2f)'", side * tilt, cx + side * apart, cy + 3));
        svg.ellipse(cx + side * apart, cy, 3.2, 6.5, fill_stroke("#ffd8b8", "#402010", 0.7));
        svg.end_group();
    }
    if (struck) rays(svg, cx, cy - 3, 4, 5, 8, 4, "#ffffff");
}

void tambourine(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx(), cy = b.cy() - 3, r = b.w / 2.0 - 6;
    svg.line(cx, cy + r, cx, b.y + b.h, stroke("url(#chrome)", 1.6));
    if (struck) {
        // Two motion arcs beside the ring. Their sweep flags, 0 and 1, make the left one bulge
        // left and the right one bulge right.
        svg.path(fmt("M%.2f %.2f a%.2f %.2f 0 0 0 0 %.2f", cx - r - 3, cy - r * 0.7, r, r, r * 1.4),
                 stroke("#fff6c8", 1.2));
        svg.path(fmt("M%.2f %.2f a%.2f %.2f 0 0 1 0 %.2f", cx + r + 3, cy - r * 0.7, r, r, r * 1.4),
                 stroke("#fff6c8", 1.2));
        // Only the ring and its jingles turn; the handle is already drawn and stays upright.
        svg.begin_group(fmt("transform='rotate(22 %.2f %.2f)'", cx, cy));
    }
    svg.ellipse(cx, cy, r, r * 0.9, stroke(kDark, 5.2));
    svg.ellipse(cx, cy, r, r * 0.9, stroke("url(#wood)", 3.6));
    for (int i = 0; i < 6; ++i) {
        const double a = 2 * kPi * i / 6 + 0.3;
        // The sine is scaled by the same 0.9 as the ring, which keeps the jingles on the ellipse.
        svg.ellipse(cx + r * std::cos(a), cy + r * 0.9 * std::sin(a), 2.4, 1.5,
                    fill_stroke(struck ? "#ffffff" : "url(#chrome)", "#30343a", 0.5));
    }
    if (struck) svg.end_group();
}

void cowbell(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx() - 3, top = b.y + 5, bottom = b.y + b.h - 5;
    svg.rect(cx - 2, top - 3, 4, 4, fill("url(#chrome)"));
    // The bell is 8 wide at the top and 16 at the mouth on any pad; only its height follows the
    // rectangle. The mouth's ellipse must keep the same half width of 8.
    svg.path(fmt("M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f Z", cx - 4, top, cx + 4, top, cx + 8,
                 bottom, cx - 8, bottom),
             fill_stroke(struck ? "url(#iron-hit)" : "url(#iron)", kDark, 0.8));
    svg.ellipse(cx, bottom, 8, 2.2, fill_stroke("#101014", kDark, 0.6));
    if (struck) {
        rays(svg, cx, (top + bottom) / 2, 9, 9, 8, 3.5, "#ffffff");
        stick(svg, cx + 6, top + 8, 12, 35);
    }
}

void crash(Svg& svg, const Rect& box, bool struck) {
    cymbal(svg, box, struck, "gold", 0.2, false);
}

void ride(Svg& svg, const Rect& box, bool struck) {
    cymbal(svg, box, struck, "gold", 0.3, false);
}

// A ride struck on its bell: a heavy cymbal with a large bell, the stick's tip on the bell.
void ride_bell(Svg& svg, const Rect& box, bool struck) {
    // The shared cymbal draws no stick, so the one on the bell is added here, after it, and lies
    // on top.
    cymbal(svg, box, struck, "bronze", 0.42, false);
    if (struck) stick(svg, box.cx() + 2, box.cy() - 2, box.w * 0.5, 40);
}

void splash(Svg& svg, const Rect& box, bool struck) {
    cymbal(svg, box, struck, "gold", 0.24, false);
}

void china(Svg& svg, const Rect& box, bool struck) {
    cymbal(svg, box, struck, "copper", 0.22, true);
}

void hihat_closed(Svg& svg, const Rect& box, bool struck) {
    // Both gaps stay at or below 4, so a hit presses the cymbals together and brings the stick.
    hihat(svg, box, struck, struck ? 1.5 : 2);
}

void hihat_open(Svg& svg, const Rect& box, bool struck) {
    // Both gaps are above 4, so a hit throws the upper cymbal up and tilts it, without a stick.
    hihat(svg, box, struck, struck ? 9 : 5);
}

void electric_snare(Svg& svg, const Rect& box, bool struck) {
    electric_pad(svg, box, struck, "cyan");
}

}  // namespace band
