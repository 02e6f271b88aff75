// FluidSynth's own objects behind a FluidSynth, for the code that drives them further (the live
// audio device). Only sources that link FluidSynth include this.
#pragma once

#include <fluidsynth.h>

#include <optional>

#include "pc/mididrv/fluid/fluid_synth.h"
#include "pc/mididrv/fluid/library_log.h"
#include "pc/mididrv/fluid/soundfont_file.h"

namespace pc::mididrv {

struct FluidSynth::Impl {
    std::optional<SoundfontFile> file;  // outlives the synthesizer that reads it
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int soundfont_id = FLUID_FAILED;

    Impl() = default;
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

}  // namespace pc::mididrv
