/*
 * Paints the scenery behind the pads on a screen of 320 by 200: wall, floor, light beams, then the
 * stands and fixtures the caller lists. draw_stage is the entry point and calls one helper per
 * layer, from back to front. The scenery's measures are fixed here, while stands and fixtures come
 * in screen coordinates from the caller. Pads are not drawn here, so a caller that wants them must
 * add them afterwards.
 */
#include "stage.h"

#include "paint.h"

namespace band {

namespace {

// Where the wall meets the floor; both helpers use it, so the two surfaces always join.
constexpr double kFloorTop = 122;
constexpr double kVanishX = 160, kVanishY = 40;

void backdrop(Svg& svg) {
    svg.rect(0, 0, 320, kFloorTop, fill("url(#backdrop)"));
    // Each 20 units hold a faint light strip 10 wide with a dark line at its right edge. Starting
    // at -8 leaves a cut strip at the left.
    for (int x = -8; x < 320; x += 20) {
        svg.rect(x, 0, 10, kFloorTop, fill("#ffffff") + " opacity='0.035'");
        svg.line(x + 10, 0, x + 10, kFloorTop, stroke("#000000", 1.2) + " opacity='0.25'");
    }
}

void floor_boards(Svg& svg) {
    svg.rect(0, kFloorTop, 320, 200 - kFloorTop, fill("url(#floor)"));
    // Seams run from the bottom edge towards the vanishing point and stop at the wall. There,
    // distances from x 160 shrink to 82 / 160 = 0.5125, so the range must go well beyond the
    // screen: the seam from x -200 meets the wall at -24.5, and a narrower range would leave the
    // upper corners bare.
    for (int x = -200; x <= 520; x += 26) {
        const double t = (kFloorTop - kVanishY) / (200 - kVanishY);
        svg.line(kVanishX + (x - kVanishX) * t, kFloorTop, x, 200,
                 stroke("#000000", 0.8) + " opacity='0.35'");
    }
    svg.line(0, kFloorTop, 320, kFloorTop, stroke("#0a0604", 1.5));
    svg.ellipse(160, 170, 152, 26, fill_stroke("url(#rug)", "#1a0408", 1.2));
    svg.ellipse(160, 170, 144, 22, stroke("#c8a040", 0.8) + " opacity='0.5'");
    svg.rect(0, 195, 320, 5, fill("#140a04"));
}

void beams(Svg& svg) {
    // Each beam widens from 10 at the top to 92 at the bottom; with centres 96 apart, neighbours
    // do not overlap and brighten twice.
    for (double x : {64.0, 160.0, 256.0}) {
        svg.path(fmt("M%.1f 0 L%.1f 0 L%.1f 200 L%.1f 200 Z", x - 5, x + 5, x + 46, x - 46),
                 fill("url(#beam)") + " opacity='0.07'");
        svg.ellipse(x, 186, 48, 9, fill("#fff6d0") + " opacity='0.07'");
    }
}

void stand(Svg& svg, const Stand& s) {
    const std::string chrome = stroke("#8a909c", 1.4);
    svg.line(s.top_x, s.top_y, s.foot_x, s.foot_y, chrome);
    if (!s.tripod) return;
    // Three legs leave the pole 9 above its foot. The middle one ends 2 lower, as if pointing at
    // the viewer.
    for (double dx : {-9.0, 0.0, 9.0})
        svg.line(s.foot_x, s.foot_y - 9, s.foot_x + dx, s.foot_y + (dx == 0 ? 2 : 0), chrome);
}

void fixture(Svg& svg, const Fixture& f) {
    const Rect& b = f.box;
    switch (f.kind) {
        case Fixture::Kind::bar:
            svg.rect(b.x, b.y, b.w, b.h, "rx='1' " + fill_stroke("url(#chrome)", "#202228", 0.5));
            break;
        case Fixture::Kind::table:  // a trap table: a top covered in cloth, seen from above
            // The upper edge is 4 shorter at each end, which gives the slant of a top seen from
            // above.
            svg.path(fmt("M%d %d L%d %d L%d %d L%d %d Z", b.x + 4, b.y, b.x + b.w - 4, b.y,
                         b.x + b.w, b.y + b.h, b.x, b.y + b.h),
                     fill_stroke("url(#cloth)", "#c8a040", 0.8));
            svg.line(b.x + 5, b.y + 2, b.x + b.w - 5, b.y + 2,
                     stroke("#ffffff", 0.5) + " opacity='0.2'");
            break;
        case Fixture::Kind::pad_frame:
            svg.rect(b.x, b.y, b.w, b.h, "rx='3' " + fill_stroke("#18181e", "#50545e", 1.2));
            svg.rect(b.x + 2, b.y + 2, b.w - 4, b.h - 4, "rx='2' " + stroke("#00000080", 0.8));
            break;
    }
}

}  // namespace

// The order matters: beams tint the wall and floor but not the stands, and fixtures cover any
// stand behind them.
void draw_stage(Svg& svg, const std::vector<Stand>& stands, const std::vector<Fixture>& fixtures) {
    backdrop(svg);
    floor_boards(svg);
    beams(svg);
    for (const Stand& s : stands) stand(svg, s);
    for (const Fixture& f : fixtures) fixture(svg, f);
}

}  // namespace band
