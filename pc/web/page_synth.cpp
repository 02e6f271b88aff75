/*
 * Turns each time into the page's unit and passes it on at once, so nothing is queued here.
 */
#include "pc/web/page_synth.h"

#include "pc/sim/machine.h"
#include "pc/web/page.h"

namespace pc::web {

void PageSynth::message(mididrv::Time time, mididrv::Message bytes) {
    page_midi(sim::to_us(time), bytes.data(), bytes.size());
}

void PageSynth::silence(mididrv::Time time) {
    page_silence(sim::to_us(time));
}

}  // namespace pc::web
