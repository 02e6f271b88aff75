// The output behind the resident MIDI driver in a page: every message goes to the page's
// synthesizer (FluidSynth in an AudioWorklet), in the order the driver makes them.
#pragma once

#include "pc/mididrv/output.h"

namespace pc::web {

class PageSynth final : public mididrv::MessageOutput {
  public:
    void silence(mididrv::Time time) override;

  private:
    void message(mididrv::Time time, mididrv::Message bytes) override;
};

}  // namespace pc::web
