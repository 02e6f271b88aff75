// The demo band's instruments. Each draws itself inside its pad's rectangle, at rest or struck.
#pragma once

#include "svg.h"

namespace band {

using Drawing = void (*)(Svg& svg, const Rect& box, bool struck);

// The drum kit.
void kick(Svg& svg, const Rect& box, bool struck);
// The shell takes what height the pad has left, so the pad must be taller than 12 plus 0.272 of
// its width.
void tom(Svg& svg, const Rect& box, bool struck);
// The shell takes half of the pad's height; the legs reach down to its foot.
void floor_tom(Svg& svg, const Rect& box, bool struck);
void snare(Svg& svg, const Rect& box, bool struck);
// Only the stick and the flash at the rim change on a hit; the drum keeps its resting look.
void side_stick(Svg& svg, const Rect& box, bool struck);
void electric_snare(Svg& svg, const Rect& box, bool struck);
void hand_clap(Svg& svg, const Rect& box, bool struck);
// Differs from the ride and the splash only in the bell's share of the radius, 0.2 against 0.3 and
// 0.24. A difference in overall size has to come from the rectangles.
void crash(Svg& svg, const Rect& box, bool struck);
void ride(Svg& svg, const Rect& box, bool struck);
void ride_bell(Svg& svg, const Rect& box, bool struck);
void splash(Svg& svg, const Rect& box, bool struck);
void china(Svg& svg, const Rect& box, bool struck);
// At rest the cymbals are 2 apart here and 5 apart when open.
void hihat_closed(Svg& svg, const Rect& box, bool struck);
void hihat_open(Svg& svg, const Rect& box, bool struck);
void hihat_pedal(Svg& svg, const Rect& box, bool struck);
void tambourine(Svg& svg, const Rect& box, bool struck);
void cowbell(Svg& svg, const Rect& box, bool struck);

// Latin drums.
void bongo(Svg& svg, const Rect& box, bool struck);
void conga_muted(Svg& svg, const Rect& box, bool struck);
void conga_open(Svg& svg, const Rect& box, bool struck);
void timbale(Svg& svg, const Rect& box, bool struck);
void surdo_muted(Svg& svg, const Rect& box, bool struck);
void surdo_open(Svg& svg, const Rect& box, bool struck);
void cuica_muted(Svg& svg, const Rect& box, bool struck);
void cuica_open(Svg& svg, const Rect& box, bool struck);

// Hand percussion.
void agogo(Svg& svg, const Rect& box, bool struck);
void cabasa(Svg& svg, const Rect& box, bool struck);
void maracas(Svg& svg, const Rect& box, bool struck);
void shaker(Svg& svg, const Rect& box, bool struck);
// Looks the same as the long whistle at rest; a hit shows one sound wave here and three there.
void whistle_short(Svg& svg, const Rect& box, bool struck);
void whistle_long(Svg& svg, const Rect& box, bool struck);
// At rest both guiros are alike; a hit draws the scraper over 0.35 or 0.9 of the ridges.
void guiro_short(Svg& svg, const Rect& box, bool struck);
void guiro_long(Svg& svg, const Rect& box, bool struck);
void claves(Svg& svg, const Rect& box, bool struck);
void wood_block(Svg& svg, const Rect& box, bool struck);
// A hand on the struck triangle marks it as muted, while the open one gets rays. At rest they are
// the same.
void triangle_muted(Svg& svg, const Rect& box, bool struck);
void triangle_open(Svg& svg, const Rect& box, bool struck);
void jingle_bells(Svg& svg, const Rect& box, bool struck);
void bell_tree(Svg& svg, const Rect& box, bool struck);
void castanets(Svg& svg, const Rect& box, bool struck);
void vibraslap(Svg& svg, const Rect& box, bool struck);

// The sample pads of the small sounds, each with its sign.
void high_q(Svg& svg, const Rect& box, bool struck);
void slap(Svg& svg, const Rect& box, bool struck);
void scratch_push(Svg& svg, const Rect& box, bool struck);
void scratch_pull(Svg& svg, const Rect& box, bool struck);
void sticks(Svg& svg, const Rect& box, bool struck);
void square_click(Svg& svg, const Rect& box, bool struck);
void metronome_click(Svg& svg, const Rect& box, bool struck);
void metronome_bell(Svg& svg, const Rect& box, bool struck);

}  // namespace band
