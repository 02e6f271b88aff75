// FluidSynth on this computer's audio device: the synthesizer behind the driver on the host.
#pragma once

#include <string>

#include "pc/mididrv/fluid/fluid_synth.h"

struct _fluid_audio_driver_t;

namespace pc::mididrv {

class LiveSynth final : public FluidOutput {
  public:
    // Throws std::runtime_error when the soundfont cannot be loaded.
    explicit LiveSynth(const std::string& soundfont);
    ~LiveSynth() override;

    // Plays on the default audio device from now on; false (with the reason) when none opens.
    bool start_audio(std::string& reason);

  private:
    bool try_driver(const char* name);
    bool try_jack();

    _fluid_audio_driver_t* audio_ = nullptr;
};

}  // namespace pc::mididrv
