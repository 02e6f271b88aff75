#include "pc/mididrv/live/live_synth.h"

#include "pc/mididrv/fluid/native.h"
#include "pc/mididrv/live/jack.h"
#include "pc/mididrv/live/quiet.h"

namespace pc::mididrv {
namespace {

// Two buffers of 192 frames: 4.4 ms each at 44.1 kHz.
constexpr int kPeriodFrames = 192;
constexpr int kPeriods = 2;

// Audio drivers tried in turn after the configured default.
constexpr const char* kFallbackDrivers[] = {"pipewire", "pulseaudio", "alsa"};

}  // namespace

LiveSynth::LiveSynth(const std::string& soundfont)
    : FluidOutput(soundfont, FluidSynth::kSampleRate) {
    fluid_settings_t* settings = synth_.native().settings;
    fluid_settings_setint(settings, "audio.period-size", kPeriodFrames);
    fluid_settings_setint(settings, "audio.periods", kPeriods);
}

// The device stops before the synthesizer it plays goes.
LiveSynth::~LiveSynth() {
    if (audio_ != nullptr) delete_fluid_audio_driver(audio_);
}

bool LiveSynth::try_driver(const char* name) {
    fluid_settings_t* settings = synth_.native().settings;
    if (name != nullptr) fluid_settings_setstr(settings, "audio.driver", name);
    audio_ = new_fluid_audio_driver(settings, synth_.native().synth);
    return audio_ != nullptr;
}

// On a JACK system the synthesizer is a JACK client whose outputs go to the speakers.
bool LiveSynth::try_jack() {
    fluid_settings_t* settings = synth_.native().settings;
    fluid_settings_setstr(settings, "audio.jack.id", "padstage");
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    if (try_driver("jack")) return true;
    char* configured = nullptr;
    fluid_settings_getstr_default(settings, "audio.driver", &configured);
    fluid_settings_setstr(settings, "audio.driver", configured != nullptr ? configured : "");
    return false;
}

bool LiveSynth::start_audio(std::string& reason) {
    if (audio_ != nullptr) return true;
    quiet_alsa();
    // An earlier report is not this failure's reason.
    (void)take_fluid_error();
    const JackAnswer jack = ask_jack_server();
    if (jack.running) {
        if (try_jack()) return true;
        // A running server that refuses the synthesizer is the failure to report, whatever
        // the other drivers then say.
        const std::string why = take_jack_error();
        const std::string fluid = take_fluid_error();
        reason = "the JACK server refused the synthesizer: " + (why.empty() ? fluid : why);
    } else if (!jack.unreachable.empty()) {
        reason = "a JACK server is running but cannot be reached: " + jack.unreachable;
    }
    if (try_driver(nullptr)) return true;
    if (reason.empty()) reason = take_fluid_error();
    char* configured = nullptr;
    fluid_settings_getstr_default(synth_.native().settings, "audio.driver", &configured);
    const std::string tried = configured != nullptr ? configured : "";
    for (const char* name : kFallbackDrivers) {
        if (name != tried && try_driver(name)) return true;
    }
    if (reason.empty()) reason = "no audio driver could be opened";
    return false;
}

}  // namespace pc::mididrv
