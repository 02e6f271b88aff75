/*
 * Opens the synthesizer as the driver's output in three steps: find a soundfont, load it, start
 * the audio device. A step that fails prints its own advice and returns a SilentOutput, so the
 * caller gets a usable output and never null for these failures.
 */
#include <cstdio>
#include <stdexcept>

#include "pc/console.h"
#include "pc/core/machine.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "pc/mididrv/live/devices.h"
#include "pc/mididrv/live/live_synth.h"

namespace pc::mididrv {

std::unique_ptr<Output> open_synth(const std::string& soundfont) {
    const std::string path = soundfont.empty() ? find_soundfont() : soundfont;
    if (path.empty()) {
        std::fprintf(stderr,
                     "%s: no General MIDI soundfont found, so %s plays silently. Install one "
                     "(on Debian: apt-get install fluid-soundfont-gm) or name one with "
                     "PADSTAGE_MIDI=synth:FILE.sf2.\n",
                     front_end().name.c_str(), front_end().sound_of.c_str());
        return std::make_unique<SilentOutput>();
    }
    // Declared outside the try block so that it outlives it; the handler covers the loading of the
    // soundfont alone.
    std::unique_ptr<LiveSynth> synth;
    try {
        synth = std::make_unique<LiveSynth>(path);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr,
                     "%s: %s, so %s plays silently. Name a General MIDI soundfont "
                     "with PADSTAGE_MIDI=synth:FILE.sf2.\n",
                     front_end().name.c_str(), shown_text(e.what()).c_str(),
                     front_end().sound_of.c_str());
        return std::make_unique<SilentOutput>();
    }
    std::string reason;
    // On failure the loaded synthesizer is destroyed on return and the SilentOutput takes its
    // place.
    if (!synth->start_audio(reason)) {
        std::fprintf(stderr,
                     "%s: no audio device (%s); %s plays silently. Start a sound "
                     "server, or use PADSTAGE_MIDI=port:NAME.\n",
                     front_end().name.c_str(), shown_text(reason).c_str(),
                     front_end().sound_of.c_str());
        return std::make_unique<SilentOutput>();
    }
    return synth;
}

}  // namespace pc::mididrv
