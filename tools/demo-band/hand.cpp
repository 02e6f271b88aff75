// The hand percussion: bells, shakers, scrapers, whistles and wooden clappers.
#include <cmath>

#include "drums.h"
#include "marks.h"
#include "paint.h"

namespace band {

namespace {

// Used for sound waves, scrape lines and some of the rays; the other bursts in these drawings are
// white.
const std::string kSpark = "#fff6c8";

// A gradient by its name, or its brighter twin while the instrument is struck.
std::string surface(const char* name, bool struck) {
    // For example, "wood" gives url(#wood) at rest and url(#wood-hit) when struck, so each name
    // passed in needs both gradients defined.
    return std::string("url(#") + name + (struck ? "-hit" : "") + ")";
}

// Turns what follows about (x, y) while the instrument is shaken; undone by end_group.
void tilt(Svg& svg, bool struck, double degrees, double x, double y) {
    // The group is opened at rest too, with an angle of 0, so the caller must close it in both
    // states.
    svg.begin_group(fmt("transform='rotate(%.1f %.2f %.2f)'", struck ? degrees : 0.0, x, y));
}

void whistle(Svg& svg, const Rect& b, bool struck, int sound_waves) {
    // The body ends at 55% of the width, and the rest is left for the sound waves. On a pad 60
    // wide that is 33 from the left.
    const double y = b.cy(), x0 = b.x + 2, x1 = b.x + b.w * 0.55;
    svg.circle(x0 - 0.5, y - 3, 1.8, stroke("#c03030", 1));
    svg.rect(x0, y - 3, x1 - x0, 6, "rx='2' " + fill_stroke(surface("chrome", struck), kDark, 0.6));
    // The tip overlaps the body by one unit and ends at x1 + 3, just where the waves start.
    svg.rect(x1 - 1, y - 1.5, 4, 3, fill_stroke("#202024", kDark, 0.5));
    svg.circle(x0 + 4, y, 1.3, fill("#202024"));
    if (struck) waves(svg, x1 + 3, y, sound_waves, 2.4, 1, kSpark);
}

void guiro(Svg& svg, const Rect& b, bool struck, double stroke_share) {
    const double cx = b.cx() - 2, cy = b.cy() + 1, rx = b.w / 2.0 - 4, ry = b.h / 2.0 - 3;
    svg.ellipse(cx, cy, rx, ry, fill_stroke(surface("wood", struck), kDark, 0.7));
    // Nine ridges, from -0.6 to 0.6 of the radius. Adding 0.15 repeatedly is not exact in floating
    // point, so the limit of 0.61 keeps the last one from being lost.
    for (double f = -0.6; f <= 0.61; f += 0.15)
        svg.line(cx + f * rx, cy - ry * 0.7, cx + f * rx, cy + ry * 0.7, stroke("#5a3414", 0.8));
    // The scraper rests at the near end, and is drawn along the ridges when played.
    const double from = cx + rx * 0.7, to = from - stroke_share * 2 * rx * 0.7;
    // The ridges are taken as 1.4 * rx long. With rx = 20 the tip rests at cx + 14; a share of
    // 0.35 takes it to cx + 4.2 and one of 0.9 to cx - 11.2. The scraper's outer end stays near
    // the pad's upper right corner.
    const double tip = struck ? to : from;
    svg.line(tip, cy - 1, b.x + b.w - 1, b.y + 1, stroke(kDark, 2.4));
    svg.line(tip, cy - 1, b.x + b.w - 1, b.y + 1, stroke("#e6be84", 1.2));
    // A line above and one below the body span exactly the stretch that was scraped, so a long
    // stroke shows longer lines.
    if (struck)
        for (double dy : {-ry - 1.5, ry + 1.5})
            svg.line(from, cy + dy, to, cy + dy, stroke(kSpark, 1));
}

void triangle(Svg& svg, const Rect& b, bool struck, bool open) {
    // Half the base is 0.6 of the height, close to the 0.577 of an equilateral triangle.
    const double cx = b.cx(), top = b.y + 5, bottom = b.y + b.h - 3, half = (bottom - top) * 0.6;
    svg.line(cx, b.y, cx, top, stroke("#c8c0b0", 0.8));
    // The path is left open, with its ends 3 apart at the top, where the instrument has its gap.
    svg.path(fmt("M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f", cx - 1.5, top + 2, cx - half,
                 bottom, cx + half, bottom, cx + 1.5, top + 2),
             stroke(kDark, 2.8));
    // Must follow the same points as the path before it: the narrower stroke on top leaves a dark
    // edge of 0.6 on each side.
    svg.path(fmt("M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f", cx - 1.5, top + 2, cx - half,
                 bottom, cx + half, bottom, cx + 1.5, top + 2),
             stroke(surface("chrome", struck), 1.6));
    if (!struck) return;
    svg.line(cx + half * 0.4, bottom - 3, b.x + b.w - 1, top, stroke("#e8ecf4", 1.2));
    // The two kinds differ only here: rays for one that rings, a hand holding the side for one
    // that is damped.
    if (open)
        rays(svg, cx, (top + bottom) / 2 + 1, half * 0.9, (bottom - top) * 0.5, 10, 3, kSpark);
    else
        hand(svg, cx - half * 0.6, top + 4, 3.2);
}

}  // namespace

// One bell of the pair, the higher the smaller.
void agogo(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx(), top = b.y + 3, bottom = b.y + b.h - 6, half = b.w / 2.0 - 3;
    svg.line(cx, bottom, cx, b.y + b.h, stroke("url(#chrome)", 1.6));
    // The sides curve out from a neck 4 wide to the full half width at the mouth, so a smaller pad
    // gives a smaller bell.
    svg.path(fmt("M%.2f %.2f Q%.2f %.2f %.2f %.2f L%.2f %.2f Q%.2f %.2f %.2f %.2f Z", cx - 2, top,
                 cx - half * 0.5, (top + bottom) / 2, cx - half, bottom, cx + half, bottom,
                 cx + half * 0.5, (top + bottom) / 2, cx + 2, top),
             fill_stroke(surface("chrome", struck), kDark, 0.7));
    svg.ellipse(cx, bottom, half, 1.8, fill_stroke("#101014", kDark, 0.5));
    if (!struck) return;
    rays(svg, cx, (top + bottom) / 2, half + 1, (bottom - top) / 2, 8, 3, "#ffffff");
    stick(svg, cx + half * 0.6, (top + bottom) / 2 + 2, b.w * 0.5, 30);
}

void cabasa(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx(), top = b.y + 4, w = b.w - 8, h = b.h * 0.45;
    // The pivot is the foot of the handle, so the head swings furthest.
    tilt(svg, struck, 18, cx, b.y + b.h - 2);
    svg.line(cx, top + h, cx, b.y + b.h - 2, stroke("#5a3414", 3));
    svg.line(cx, top + h, cx, b.y + b.h - 2, stroke("url(#wood)", 1.8));
    svg.rect(cx - w / 2, top, w, h, "rx='3' " + fill_stroke("url(#wood)", kDark, 0.7));
    // The beads keep a fixed spacing, so a larger pad gets more of them rather than larger ones.
    // The loop limits keep each bead of radius 0.9 inside the wooden body.
    for (double y = top + 2; y < top + h - 1; y += 2.6)
        for (double x = cx - w / 2 + 1.5; x < cx + w / 2 - 1; x += 2.4)
            svg.circle(x, y, 0.9, fill(struck ? "#ffffff" : "#c8ccd4"));
    // Closed before the shake lines are drawn, which therefore do not turn with the instrument.
    svg.end_group();
    if (struck) shake_lines(svg, cx + 2, top + h / 2, w / 2 + 2, h);
}

void maracas(Svg& svg, const Rect& b, bool struck) {
    // The head's centre follows from its height, so its top edge always lies 2 below the pad's
    // top.
    const double cx = b.cx(), ry = b.h * 0.24, cy = b.y + 2 + ry, rx = b.w / 2.0 - 4;
    // Leans to the left, the opposite way from the cabasa, so the shake lines are moved 2 to the
    // left as well.
    tilt(svg, struck, -20, cx, b.y + b.h - 2);
    svg.line(cx, cy + ry, cx, b.y + b.h - 2, stroke(kDark, 3));
    svg.line(cx, cy + ry, cx, b.y + b.h - 2, stroke("url(#wood)", 1.8));
    svg.ellipse(cx, cy, rx, ry, fill_stroke(struck ? "url(#flash)" : "url(#maraca)", kDark, 0.7));
    // The control point is 3 above the ends, so the stripe rises 1.5 in the middle and comes back
    // to the height where it began.
    svg.path(fmt("M%.2f %.2f q%.2f -3 %.2f 0", cx - rx + 1, cy, rx - 1, 2 * rx - 2),
             stroke("#40a040", 1.2));
    svg.end_group();
    if (struck) shake_lines(svg, cx - 2, cy, rx + 2, ry * 2);
}

void shaker(Svg& svg, const Rect& b, bool struck) {
    // Shaken sideways rather than turned. The right margin is 3 larger than the left, so after the
    // shift 5 units remain free at the right.
    const double shift = struck ? 3 : 0, cy = b.cy(), x0 = b.x + 5 + shift,
                 x1 = b.x + b.w - 8 + shift;
    svg.rect(x0, cy - 3.5, x1 - x0, 7,
             "rx='3.5' " + fill_stroke(surface("chrome", struck), kDark, 0.7));
    // Both bands are placed from the ends of the body, 4 in from each, so they move along with the
    // shift.
    svg.rect(x0 + 4, cy - 3.5, 3, 7, fill("#c03030"));
    svg.rect(x1 - 7, cy - 3.5, 3, 7, fill("#c03030"));
    if (struck) shake_lines(svg, (x0 + x1) / 2, cy, (x1 - x0) / 2 + 1, 7);
}

void whistle_short(Svg& svg, const Rect& b, bool struck) {
    // The number of waves shows the length of the note, and has no effect at rest.
    whistle(svg, b, struck, 1);
}

void whistle_long(Svg& svg, const Rect& b, bool struck) {
    whistle(svg, b, struck, 3);
}

void guiro_short(Svg& svg, const Rect& b, bool struck) {
    guiro(svg, b, struck, 0.35);
}

void guiro_long(Svg& svg, const Rect& b, bool struck) {
    guiro(svg, b, struck, 0.9);
}

void claves(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx(), cy = b.cy(), half = b.w / 2.0 - 3;
    // At rest the sticks lie 4 above and below the middle, turned 8 degrees in opposite
    // directions. On a hit both are centred on the same point at 18 degrees each, and so cross at
    // 36.
    const double spread = struck ? 0 : 4, turn = struck ? 18 : 8;
    for (double side : {-1.0, 1.0}) {
        svg.begin_group(
            fmt("transform='rotate(%.1f %.2f %.2f)'", side * turn, cx, cy + side * spread));
        svg.rect(cx - half, cy + side * spread - 1.6, 2 * half, 3.2,
                 "rx='1.5' " + fill_stroke(surface("wood", struck), kDark, 0.6));
        svg.end_group();
    }
    if (struck) rays(svg, cx, cy, 2.5, 2, 8, 3.5, "#ffffff");
}

// A slit block: the higher the smaller.
void wood_block(Svg& svg, const Rect& b, bool struck) {
    // Seven units at the right and a third of the height above stay free for the stick, whose tip
    // lands on the block's top edge.
    const double x0 = b.x + 2, y0 = b.y + b.h * 0.35, w = b.w - 9, h = b.h * 0.55;
    svg.rect(x0, y0, w, h, "rx='2' " + fill_stroke(surface("wood", struck), kDark, 0.7));
    svg.rect(x0 + 2, y0 + h * 0.45, w - 4, 1.6, fill("#2a1406"));
    if (!struck) return;
    stick(svg, x0 + w * 0.6, y0, b.w * 0.45, 60);
    rays(svg, x0 + w * 0.6, y0, 2, 1.5, 6, 3, "#ffffff");
}

void triangle_muted(Svg& svg, const Rect& b, bool struck) {
    triangle(svg, b, struck, false);
}

void triangle_open(Svg& svg, const Rect& b, bool struck) {
    triangle(svg, b, struck, true);
}

void jingle_bells(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx(), cy = b.y + b.h * 0.4, r = b.w / 2.0 - 5;
    tilt(svg, struck, 20, cx, b.y + b.h - 2);
    svg.line(cx, cy + r, cx, b.y + b.h - 2, stroke("#5a1a10", 3));
    svg.ellipse(cx, cy, r, r * 0.9, stroke("#8a2a18", 2));
    for (int i = 0; i < 7; ++i) {
        // Subtracting a quarter turn puts the first of the seven bells at the top; the others
        // follow about 51 degrees apart.
        const double a = 2 * kPi * i / 7 - kPi / 2;
        svg.circle(cx + r * std::cos(a), cy + r * 0.9 * std::sin(a), 2.1,
                   fill_stroke(surface("gold", struck), kDark, 0.5));
    }
    svg.end_group();
    if (struck) shake_lines(svg, cx, cy, r + 3, r * 1.6);
}

// Nested bells on a rod, the smallest at the top; a beater runs down them.
void bell_tree(Svg& svg, const Rect& b, bool struck) {
    const double cx = b.cx(), top = b.y + 2, bottom = b.y + b.h - 2;
    svg.line(cx, top, cx, bottom, stroke("url(#chrome)", 1.2));
    const int count = 6;
    for (int i = 0; i < count; ++i) {
        const double y = top + 3 + i * (bottom - top - 4) / count;
        // On a pad 40 wide the half width grows from 2.5 at the top to about 15.8 at the bottom.
        // Dividing by the count, not by one less, keeps the last bell inside the pad.
        const double half = 2.5 + i * (b.w / 2.0 - 4) / count;
        // A flat base and a curve that peaks 3 above it form a dome. Going downwards, each bell is
        // painted over the one before it where they touch.
        svg.path(
            fmt("M%.2f %.2f Q%.2f %.2f %.2f %.2f Z", cx - half, y + 3, cx, y - 3, cx + half, y + 3),
            fill_stroke(surface("gold", struck), kDark, 0.5));
    }
    if (!struck) return;
    // The beater is drawn after the bells so that it lies in front of them.
    mallet(svg, cx + b.w / 2.0 - 4, b.y + b.h * 0.55, b.w * 0.6, 80);
    rays(svg, cx, b.y + b.h * 0.45, b.w / 2.0 - 2, b.h * 0.35, 10, 2.5, kSpark);
}

void castanets(Svg& svg, const Rect& b, bool struck) {
    // Opening lifts only the upper shell, by 3 at rest; the lower one stays where it is.
    const double cx = b.cx(), cy = b.cy() + 1, rx = b.w / 2.0 - 4, open = struck ? 0 : 3;
    const std::string wood = fill_stroke(surface("wood", struck), kDark, 0.7);
    // The sweep flag of 1 arches this shell upwards and the 0 of the next one makes it hang down.
    // Their edges part by 2 towards the cord at the right, so a closed pair meets at the left,
    // where the rays are.
    svg.path(fmt("M%.2f %.2f A%.2f %.2f 0 0 1 %.2f %.2f Z", cx - rx, cy - open, rx, rx * 0.6,
                 cx + rx, cy - open - 1),
             wood);
    svg.path(
        fmt("M%.2f %.2f A%.2f %.2f 0 0 0 %.2f %.2f Z", cx - rx, cy, rx, rx * 0.6, cx + rx, cy + 1),
        wood);
    svg.line(cx + rx, cy - open - 1, cx + rx + 2, cy, stroke("#c03030", 1));
    if (struck) rays(svg, cx - rx * 0.4, cy, rx * 0.7, 3, 8, 3, "#ffffff");
}

// A bent rod with a wooden ball at one end and a box of rattles at the other.
void vibraslap(Svg& svg, const Rect& b, bool struck) {
    // The ball is placed from the upper left corner and the box from the lower right, both at a
    // fixed size, so only the rod stretches with the pad.
    const double bx = b.x + b.w - 11, by = b.y + b.h - 10, ball_x = b.x + 5, ball_y = b.y + 6;
    // The control point lies straight below the ball and level with the rod's end, so the rod
    // drops first and then bends into the box. The box and the ball come later and cover its ends.
    svg.path(fmt("M%.2f %.2f Q%.2f %.2f %.2f %.2f", ball_x, ball_y, ball_x, by + 2, bx, by + 2),
             stroke("url(#chrome)", 1.4));
    svg.rect(bx, by - 3, 9, 9, "rx='1.5' " + fill_stroke(surface("wood", struck), kDark, 0.7));
    svg.circle(ball_x, ball_y, 3.6, fill_stroke(surface("wood", struck), kDark, 0.7));
    if (!struck) return;
    // The hand strikes at the ball, while the rays surround the middle of the box, where the
    // rattling comes from.
    hand(svg, ball_x + 3, ball_y + 5, 3);
    rays(svg, bx + 4.5, by + 1.5, 5, 5, 8, 2.5, "#ffffff");
}

}  // namespace band
