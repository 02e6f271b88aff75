/*
 * Draws the marks and the drum body that instruments share, each as a few SVG shapes added to the
 * caller's canvas. Nothing is kept between calls, and what a call draws depends only on its
 * arguments. Shapes added later cover earlier ones, so the order of calls inside each function is
 * part of the picture. Coordinates are in SVG's sense, with y growing downward. The struck look of
 * a drum comes from shell_drum, which swaps gradients and adds head_rings, while the callers add
 * the stick, hand or rays on top.
 */
#include "marks.h"

#include <algorithm>
#include <cmath>

#include "paint.h"

namespace band {

namespace {

struct Ends {
    double x0, y0;
};

// The sine is subtracted because y grows downward: length 10 at 90 degrees ends at (x, y - 10),
// straight above the tip.
Ends from(double x, double y, double length, double angle_degrees) {
    const double a = angle_degrees * kPi / 180;
    return {x + length * std::cos(a), y - length * std::sin(a)};
}

}  // namespace

void stick(Svg& svg, double x, double y, double length, double angle_degrees) {
    const Ends e = from(x, y, length, angle_degrees);
    // A wide dark line under a narrower light one leaves an outline of (3.6 - 2.2) / 2 = 0.7 on
    // each side.
    svg.line(e.x0, e.y0, x, y, stroke(kDark, 3.6));
    svg.line(e.x0, e.y0, x, y, stroke("#e6be84", 2.2));
    svg.ellipse(x, y, 1.6, 1.2, fill("#fff0d0"));
}

void mallet(Svg& svg, double x, double y, double length, double angle_degrees) {
    const Ends e = from(x, y, length, angle_degrees);
    svg.line(e.x0, e.y0, x, y, stroke(kDark, 3));
    svg.line(e.x0, e.y0, x, y, stroke("#e6be84", 1.6));
    svg.circle(x, y, 3, fill_stroke("#f4f0ea", kDark, 0.8));
}

void hand(Svg& svg, double x, double y, double size) {
    const std::string skin = fill_stroke("#f0c8a0", "#5a3018", 0.7);
    // The fingers come before the palm, which hides their lower ends. They reach down to 0.33 of
    // `size` above the centre, and the palm reaches up to 0.5.
    for (int i = 0; i < 4; ++i) {
        const double fx = x - size * 0.55 + i * size * 0.36, fy = y - size * 0.75 + i * 0.4;
        svg.ellipse(fx, fy, size * 0.17, size * 0.42, skin);
    }
    svg.ellipse(x, y, size * 0.72, size * 0.5, skin);
    svg.ellipse(x + size * 0.7, y + size * 0.15, size * 0.35, size * 0.18, skin);
}

void rays(Svg& svg, double cx, double cy, double rx, double ry, int count, double length,
          const std::string& colour) {
    for (int i = 0; i < count; ++i) {
        // The half step turns the ring so that six rays stand at 30, 90, 150 degrees and so on,
        // with none pointing straight right. A count of zero skips the loop and so the division.
        const double a = 2 * kPi * (i + 0.5) / count;
        const double c = std::cos(a), s = std::sin(a);
        // Rays grow by only 0.7 of `length` vertically, to match a head seen at a slant.
        svg.line(cx + rx * c, cy + ry * s, cx + (rx + length) * c, cy + (ry + length * 0.7) * s,
                 stroke(colour, 1.3));
    }
}

void waves(Svg& svg, double x, double y, int count, double spacing, double side,
           const std::string& colour) {
    for (int i = 1; i <= count; ++i) {
        const double r = i * spacing;
        // The ends lie 2r apart, so each arc is a half circle, and the sweep flag chooses the side
        // it bulges to. With spacing 2.6 the radii are 2.6, 5.2 and 7.8.
        svg.path(fmt("M%.2f %.2f A%.2f %.2f 0 0 %d %.2f %.2f", x + side * r * 0.5, y - r, r, r,
                     side > 0 ? 1 : 0, x + side * r * 0.5, y + r),
                 stroke(colour, 1.2));
    }
}

void shake_lines(Svg& svg, double cx, double cy, double half_width, double height) {
    for (double side : {-1.0, 1.0})
        for (double dy : {-0.3, 0.0, 0.3})
            svg.line(cx + side * half_width, cy + dy * height, cx + side * (half_width + 3),
                     cy + dy * height - side * 1.5, stroke("#fff6c8", 1.1));
}

void head_rings(Svg& svg, double cx, double top, double rx) {
    const double ry = rx * 0.34;
    svg.ellipse(cx, top, rx * 0.62, ry * 0.62, stroke("#ffffff", 0.9));
    svg.ellipse(cx, top, rx * 0.3, ry * 0.3, stroke("#ffffff", 0.9));
}

void shell_drum(Svg& svg, double cx, double top, double rx, double depth, bool struck,
                const std::string& shell) {
    const double ry = rx * 0.34;
    const double bottom = top + depth;
    // "conga" becomes "url(#conga)" at rest and "url(#conga-hit)" when struck, so both ids must
    // exist in paint_definitions.
    const std::string body = "url(#" + shell + (struck ? "-hit" : "") + ")";
    svg.ellipse(cx, bottom, rx, ry, fill_stroke(body, kDark, 0.8));
    // No outline here, as its lower edge would cut across the round bottom; the two lines below
    // draw the sides alone.
    svg.rect(cx - rx, top, 2 * rx, depth, fill(body));
    svg.line(cx - rx, top, cx - rx, bottom, stroke(kDark, 0.8));
    svg.line(cx + rx, top, cx + rx, bottom, stroke(kDark, 0.8));
    svg.path(fmt("M%.2f %.2f A%.2f %.2f 0 0 0 %.2f %.2f", cx - rx, bottom - 1.5, rx, ry, cx + rx,
                 bottom - 1.5),
             stroke("url(#chrome)", 1.6));
    // Lugs near the head; a tall drum keeps them short.
    const double lug = std::min(depth * 0.4, 10.0), lug_top = std::min(depth * 0.25, 4.0);
    for (double f : {-0.62, -0.2, 0.2, 0.62}) {
        const double lx = cx + f * rx;
        // How far the head's front edge hangs below its centre at this x, so the lugs follow the
        // curve. It needs `f` within -1 and 1; at 0.62 the drop is about 0.78 of `ry`.
        const double drop = ry * std::sqrt(1 - f * f);
        svg.rect(lx - 1.2, top + drop + lug_top, 2.4, lug,
                 fill_stroke("url(#chrome)", "#30343a", 0.4));
    }
    // The head comes after the shell and lugs to cover the shell's straight upper edge.
    svg.ellipse(cx, top, rx, ry,
                fill_stroke(struck ? "url(#flash)" : "url(#head)", "#d8dce4", 1.6));
    svg.ellipse(cx, top, rx + 0.4, ry + 0.4, stroke(kDark, 0.6));
    if (struck) head_rings(svg, cx, top, rx);
}

}  // namespace band
