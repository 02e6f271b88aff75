#include <cstdio>
#include <stdexcept>

#include "pc/console.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "pc/mididrv/live/devices.h"
#include "pc/mididrv/live/live_synth.h"

namespace pc::mididrv {

std::unique_ptr<Output> open_synth(const std::string& soundfont) {
    const std::string path = soundfont.empty() ? find_soundfont() : soundfont;
    if (path.empty()) {
        std::fputs(
            "padstage: no General MIDI soundfont found, so the song plays silently. Install one "
            "(on Debian: apt-get install fluid-soundfont-gm) or name one with "
            "PADSTAGE_MIDI=synth:FILE.sf2.\n",
            stderr);
        return std::make_unique<SilentOutput>();
    }
    std::unique_ptr<LiveSynth> synth;
    try {
        synth = std::make_unique<LiveSynth>(path);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr,
                     "padstage: %s, so the song plays silently. Name a General MIDI soundfont "
                     "with PADSTAGE_MIDI=synth:FILE.sf2.\n",
                     shown_text(e.what()).c_str());
        return std::make_unique<SilentOutput>();
    }
    std::string reason;
    if (!synth->start_audio(reason)) {
        std::fprintf(stderr,
                     "padstage: no audio device (%s); the song plays silently. Start a sound "
                     "server, or use PADSTAGE_MIDI=port:NAME.\n",
                     shown_text(reason).c_str());
        return std::make_unique<SilentOutput>();
    }
    return synth;
}

}  // namespace pc::mididrv
