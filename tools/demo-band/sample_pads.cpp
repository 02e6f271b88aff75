// The sample pads of the small sounds: rubber pads in a shared frame, each with a sign, which
// lights up when the pad is struck.
#include <algorithm>

#include "drums.h"
#include "marks.h"
#include "paint.h"

namespace band {

namespace {

// `size` is half the extent of the sign, measured from its centre, so signs scale with their pad.
struct Sign {
    double cx, cy, size;
    std::string ink;
};

// The pad itself, returning where its sign goes and in which colour.
Sign sample_pad(Svg& svg, const Rect& b, bool struck) {
    // The inset of 1.5 on each side leaves a gap of 3 between neighbouring pads; a box of 16 by 14
    // gives a pad of 13 by 11.
    const double x = b.x + 1.5, y = b.y + 1.5, w = b.w - 3, h = b.h - 3;
    svg.rect(x, y, w, h,
             "rx='2.5' " + fill_stroke(struck ? "url(#glow-amber)" : "url(#rubber)",
                                       struck ? "#ffffff" : "#e0a030", struck ? 1.4 : 0.8));
    // Half the shorter side less a margin of 2, here 11 / 2 - 2 = 3.5. A box must be more than 7
    // each way for this to stay positive. The ink turns dark when struck, to show on the lit pad.
    return {b.cx(), b.cy(), std::min(w, h) / 2 - 2, struck ? "#201008" : "#e0a030"};
}

// `turn` is 1 or -1 and mirrors the arrowhead at the top of the disc. With size 3.5 and turn 1 the
// tip lies 3.5 right of the centre, and its base stands 3 behind it.
void arrowed_disc(Svg& svg, const Rect& b, bool struck, double turn) {
    const Sign s = sample_pad(svg, b, struck);
    svg.circle(s.cx, s.cy, s.size, stroke(s.ink, 1.1));
    svg.circle(s.cx, s.cy, 0.9, fill(s.ink));
    const double tip = s.cx + turn * s.size;
    svg.path(fmt("M%.2f %.2f L%.2f %.2f L%.2f %.2f Z", tip, s.cy - s.size - 0.5, tip - turn * 3,
                 s.cy - s.size - 3, tip - turn * 3, s.cy - s.size + 2),
             fill(s.ink));
}

}  // namespace

void high_q(Svg& svg, const Rect& b, bool struck) {
    const Sign s = sample_pad(svg, b, struck);
    // The bolt is laid out on a grid of eight units from top to bottom, so a unit of a quarter of
    // `size` makes it fill the sign's height. The steps after the first point are relative, and
    // the two level ones have their zero written in the format.
    const double u = s.size / 4;
    svg.path(
        fmt("M%.2f %.2f l%.2f %.2f l%.2f 0 l%.2f %.2f l%.2f %.2f l%.2f 0 Z", s.cx + u, s.cy - 4 * u,
            -3 * u, 4.5 * u, 2.2 * u, -1.4 * u, 3.5 * u, 3 * u, -4.5 * u, -2.2 * u),
        fill(s.ink));
}

void slap(Svg& svg, const Rect& b, bool struck) {
    const Sign s = sample_pad(svg, b, struck);
    svg.ellipse(s.cx, s.cy + 1, s.size * 0.6, s.size * 0.45, fill(s.ink));
    // Four bars for fingers, whose lower ends run into the ellipse that makes the palm.
    for (int i = 0; i < 4; ++i)
        svg.rect(s.cx - s.size * 0.55 + i * s.size * 0.34, s.cy - s.size * 0.9, 1.4, s.size * 0.8,
                 fill(s.ink));
}

void scratch_push(Svg& svg, const Rect& b, bool struck) {
    arrowed_disc(svg, b, struck, 1);
}

void scratch_pull(Svg& svg, const Rect& b, bool struck) {
    arrowed_disc(svg, b, struck, -1);
}

void sticks(Svg& svg, const Rect& b, bool struck) {
    const Sign s = sample_pad(svg, b, struck);
    // Negating `side` swaps left and right at both ends, so the two passes give the crossing
    // diagonals.
    for (double side : {-1.0, 1.0})
        svg.line(s.cx - side * s.size, s.cy - s.size, s.cx + side * s.size, s.cy + s.size,
                 stroke(s.ink, 1.6));
}

void square_click(Svg& svg, const Rect& b, bool struck) {
    const Sign s = sample_pad(svg, b, struck);
    svg.rect(s.cx - s.size * 0.7, s.cy - s.size * 0.7, s.size * 1.4, s.size * 1.4,
             stroke(s.ink, 1.4));
}

void metronome_click(Svg& svg, const Rect& b, bool struck) {
    const Sign s = sample_pad(svg, b, struck);
    svg.path(fmt("M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f Z", s.cx - s.size * 0.3,
                 s.cy - s.size, s.cx + s.size * 0.3, s.cy - s.size, s.cx + s.size * 0.7,
                 s.cy + s.size, s.cx - s.size * 0.7, s.cy + s.size),
             stroke(s.ink, 1.1));
    // The arm hangs from a fixed point low in the case. At rest it stands upright; struck, its
    // upper end moves 0.6 of `size` to the right, 2.1 for a size of 3.5.
    const double swing = struck ? 0.6 : 0;
    svg.line(s.cx, s.cy + s.size * 0.6, s.cx + swing * s.size, s.cy - s.size * 0.8,
             stroke(s.ink, 1.1));
}

void metronome_bell(Svg& svg, const Rect& b, bool struck) {
    const Sign s = sample_pad(svg, b, struck);
    // Two mirrored curves meet at the crown, and Z closes the flat base at 0.5 of `size` below the
    // centre.
    svg.path(fmt("M%.2f %.2f Q%.2f %.2f %.2f %.2f L%.2f %.2f Q%.2f %.2f %.2f %.2f Z",
                 s.cx - s.size * 0.8, s.cy + s.size * 0.5, s.cx - s.size * 0.7, s.cy - s.size, s.cx,
                 s.cy - s.size, s.cx, s.cy - s.size, s.cx + s.size * 0.7, s.cy - s.size,
                 s.cx + s.size * 0.8, s.cy + s.size * 0.5),
             fill(s.ink));
    // Its top is at 0.53 of `size`, so the clapper shows just under the base.
    svg.circle(s.cx, s.cy + s.size * 0.75, s.size * 0.22, fill(s.ink));
}

}  // namespace band
