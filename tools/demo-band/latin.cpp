// The Latin drums: bongos, congas, timbales, surdos and the cuica.
#include <algorithm>

#include "drums.h"
#include "marks.h"
#include "paint.h"

namespace band {

namespace {

// `top` is the y of the head ellipse's centre, not of its upper edge, and `rx` is half the head's
// width.
struct Drum {
    double cx, top, rx;
};

// A drum filling its box's width, its head `head_gap` below the box's top.
Drum fitted(const Rect& b, double share, double head_gap) {
    // The head's half height is 0.34 of `rx`, the same ratio shell_drum uses, so the two must
    // change together. For the box {2, 34, 32, 26} with share 0.42 and gap 4, `rx` is 13.44 and
    // `top` is 42.57, which puts the head's upper edge at y 38.
    const double rx = b.w * share;
    return {b.x + b.w / 2.0, b.y + head_gap + rx * 0.34, rx};
}

void conga(Svg& svg, const Rect& b, bool struck, bool open) {
    const Drum d = fitted(b, 0.42, 2);
    // What is left after the head, the lower curve of the shell and 8 units for the legs. In a box
    // 23 by 64 the depth is about 47.4, and the shell ends exactly 8 above the box's bottom.
    const double depth = b.h - (d.top - b.y) - d.rx * 0.34 - 8;
    // The legs go first so that the shell covers their upper ends.
    for (double side : {-1.0, 1.0})
        svg.line(d.cx + side * d.rx * 0.7, d.top + depth, d.cx + side * (d.rx + 1), b.y + b.h - 1,
                 stroke("url(#chrome)", 1.4));
    shell_drum(svg, d.cx, d.top, d.rx, depth, struck, "conga");
    if (!struck) return;
    hand(svg, d.cx - 1, d.top, d.rx * 0.7);
    if (open) rays(svg, d.cx, d.top - 2, d.rx * 0.8, 3, 7, 3.5, "#fffbe0");
}

void surdo(Svg& svg, const Rect& b, bool struck, bool open) {
    const Drum d = fitted(b, 0.44, 4);
    shell_drum(svg, d.cx, d.top, d.rx, b.h * 0.5, struck, "navy");
    if (!struck) return;
    mallet(svg, d.cx + d.rx * 0.3, d.top - 1, d.rx * 1.1, 55);
    // Open and muted differ only once struck: the open sound gets rays, the muted one a second,
    // smaller hand that damps the head.
    if (open)
        rays(svg, d.cx, d.top - 2, d.rx * 0.9, 4, 8, 4, "#fffbe0");
    else
        hand(svg, d.cx - d.rx * 0.45, d.top + 1, d.rx * 0.35);
}

// A friction drum held under the arm, its head to the left; the player rubs the stick fixed
// inside to the head's middle, and presses the head to change the pitch.
void cuica(Svg& svg, const Rect& b, bool struck, int sound_waves) {
    const double h = b.h * 0.62, y0 = b.cy() - h / 2 + 1, x0 = b.x + 5, x1 = b.x + b.w * 0.62;
    // The body lies on its side, so its shading has to run from top to bottom, unlike the upright
    // drums.
    const std::string body = struck ? "url(#chrome-side-hit)" : "url(#chrome-side)";
    svg.path(
        fmt("M%.2f %.2f Q%.2f %.2f %.2f %.2f", x0 + 2, y0, (x0 + x1) / 2, b.y + 0.0, x1 - 2, y0),
        stroke("#5a2a14", 1.2));
    svg.rect(x0, y0, x1 - x0, h, fill_stroke(body, kDark, 0.7));
    svg.ellipse(x1, y0 + h / 2, 2.2, h / 2, fill_stroke(body, kDark, 0.7));
    for (double f : {0.3, 0.55, 0.8})
        svg.rect(x0 + f * (x1 - x0) - 1, y0 + 1, 2, h - 2,
                 fill_stroke("url(#chrome)", "#30343a", 0.3));
    svg.ellipse(x0, y0 + h / 2, 3, h / 2,
                fill_stroke(struck ? "url(#flash)" : "url(#head)", "#d8dce4", 1));
    if (!struck) return;
    hand(svg, x0 + 1, y0 + h / 2 + 1, h * 0.3);
    waves(svg, x1 + 2, y0 + h / 2, sound_waves, 2.6, 1, "#fffbe0");
}

}  // namespace

void bongo(Svg& svg, const Rect& b, bool struck) {
    const Drum d = fitted(b, 0.42, 4);
    shell_drum(svg, d.cx, d.top, d.rx, b.h * 0.42, struck, "wood");
    if (!struck) return;
    hand(svg, d.cx, d.top - 1, d.rx * 0.5);
    rays(svg, d.cx, d.top - 2, d.rx * 0.8, 3, 6, 3, "#fffbe0");
}

// The kit's table calls each drawing with just the canvas, box and struck flag, so wrappers like
// this one fix the extra argument.
void conga_muted(Svg& svg, const Rect& b, bool struck) {
    conga(svg, b, struck, false);
}

void conga_open(Svg& svg, const Rect& b, bool struck) {
    conga(svg, b, struck, true);
}

void timbale(Svg& svg, const Rect& b, bool struck) {
    const Drum d = fitted(b, 0.42, 8);
    svg.line(d.cx, d.top + b.h * 0.3, d.cx, b.y + b.h, stroke("url(#chrome)", 1.4));
    // The minimum of 4 takes over in boxes less than about 14.3 high.
    shell_drum(svg, d.cx, d.top, d.rx, std::max(4.0, b.h * 0.28), struck, "chrome");
    if (!struck) return;
    stick(svg, d.cx + d.rx * 0.3, d.top - 1, d.rx * 1.2, 50);
    // These rays spread from the stick's tip, not from the whole head.
    rays(svg, d.cx + d.rx * 0.3, d.top - 2, 3, 2, 6, 3.5, "#fffbe0");
}

void surdo_muted(Svg& svg, const Rect& b, bool struck) {
    surdo(svg, b, struck, false);
}

void surdo_open(Svg& svg, const Rect& b, bool struck) {
    surdo(svg, b, struck, true);
}

void cuica_muted(Svg& svg, const Rect& b, bool struck) {
    cuica(svg, b, struck, 1);
}

void cuica_open(Svg& svg, const Rect& b, bool struck) {
    cuica(svg, b, struck, 3);
}

}  // namespace band
