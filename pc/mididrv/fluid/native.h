// FluidSynth's own objects behind a FluidSynth, for the code that drives them further (the live
// audio device). Only sources that link FluidSynth include this.
#pragma once

#include <fluidsynth.h>

#include <string>

#include "pc/mididrv/fluid/fluid_synth.h"

namespace pc::mididrv {

struct FluidSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int soundfont_id = FLUID_FAILED;

    Impl() = default;
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

// FluidSynth's last error report since the one taken before; empty when there is none.
[[nodiscard]] std::string take_fluid_error();

}  // namespace pc::mididrv
