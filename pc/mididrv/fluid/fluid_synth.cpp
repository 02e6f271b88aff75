#include "pc/mididrv/fluid/fluid_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "pc/mididrv/fluid/quiet.h"
#include "pc/mididrv/live/jack.h"
#include "pc/mididrv/track_use.h"

namespace pc::mididrv {
namespace {

// Two buffers of 192 frames: 4.4 ms each at 44.1 kHz.
constexpr int kPeriodFrames = 192;
constexpr int kPeriods = 2;

// FluidSynth's own error reports are kept for our messages instead of being printed.
std::mutex g_log_mutex;
std::string g_last_error;

void keep_error(int, const char* message, void*) {
    std::lock_guard lock(g_log_mutex);
    g_last_error = message;
}

std::string take_error() {
    std::lock_guard lock(g_log_mutex);
    return std::exchange(g_last_error, {});
}

void quiet_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_PANIC, keep_error, nullptr);
        fluid_set_log_function(FLUID_ERR, keep_error, nullptr);
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// Audio drivers tried in turn after the configured default.
constexpr const char* kFallbackDrivers[] = {"pipewire", "pulseaudio", "alsa"};

}  // namespace

struct FluidSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* audio = nullptr;
    int soundfont_id = FLUID_FAILED;

    ~Impl() {
        if (audio != nullptr) delete_fluid_audio_driver(audio);
        if (synth != nullptr) delete_fluid_synth(synth);
        if (settings != nullptr) delete_fluid_settings(settings);
    }

    bool try_driver(const char* name) {
        if (name != nullptr) fluid_settings_setstr(settings, "audio.driver", name);
        audio = new_fluid_audio_driver(settings, synth);
        return audio != nullptr;
    }

    // On a JACK system the synthesizer is a JACK client whose outputs go to the speakers.
    bool try_jack() {
        if (!jack_server_running()) return false;
        fluid_settings_setstr(settings, "audio.jack.id", "padstage");
        fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
        if (try_driver("jack")) return true;
        char* configured = nullptr;
        fluid_settings_getstr_default(settings, "audio.driver", &configured);
        fluid_settings_setstr(settings, "audio.driver", configured != nullptr ? configured : "");
        return false;
    }
};

FluidSynth::FluidSynth(const std::string& soundfont, int sample_rate, int threads)
    : impl_(std::make_unique<Impl>()) {
    quiet_logging();
    impl_->settings = new_fluid_settings();
    if (impl_->settings == nullptr) throw std::runtime_error("FluidSynth could not start");
    fluid_settings_setnum(impl_->settings, "synth.sample-rate", sample_rate);
    fluid_settings_setint(impl_->settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(impl_->settings, "synth.cpu-cores", threads);
    fluid_settings_setint(impl_->settings, "audio.period-size", kPeriodFrames);
    fluid_settings_setint(impl_->settings, "audio.periods", kPeriods);
    impl_->synth = new_fluid_synth(impl_->settings);
    if (impl_->synth == nullptr) throw std::runtime_error("FluidSynth could not start");
    impl_->soundfont_id = fluid_synth_sfload(impl_->synth, soundfont.c_str(), 1);
    if (impl_->soundfont_id == FLUID_FAILED) {
        const std::string why = take_error();
        throw std::runtime_error("the soundfont " + soundfont + " could not be loaded" +
                                 (why.empty() ? "" : " (" + why + ")"));
    }
    fluid_synth_set_channel_type(impl_->synth, kDrumChannel, CHANNEL_TYPE_DRUM);
    fluid_synth_program_select(impl_->synth, kDrumChannel, impl_->soundfont_id, kDrumBank, 0);
}

FluidSynth::~FluidSynth() = default;

void FluidSynth::apply(Message m) {
    fluid_synth_t* s = impl_->synth;
    const int channel = m[0] & 0x0F;
    switch (m[0] & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(s, channel, m[1]);
            return;
        case 0x90:
            fluid_synth_noteon(s, channel, m[1], m[2]);
            return;
        case 0xA0:
            fluid_synth_key_pressure(s, channel, m[1], m[2]);
            return;
        case 0xB0:
            fluid_synth_cc(s, channel, m[1], m[2]);
            return;
        case 0xC0:
            fluid_synth_program_change(s, channel, m[1]);
            return;
        case 0xD0:
            fluid_synth_channel_pressure(s, channel, m[1]);
            return;
        case 0xE0:
            fluid_synth_pitch_bend(s, channel, m[1] | (m[2] << 7));
            return;
        default:
            break;
    }
    if (m[0] == 0xF0 && m.size() > 2) {
        fluid_synth_sysex(s, reinterpret_cast<const char*>(m.data() + 1),
                          static_cast<int>(m.size() - 2), nullptr, nullptr, nullptr, 0);
    } else if (m[0] == 0xFF) {
        fluid_synth_system_reset(s);
    }
}

void FluidSynth::prepare(const SongUse& use) {
    for (const Preset& preset : use.presets)
        fluid_synth_pin_preset(impl_->synth, impl_->soundfont_id, preset.bank, preset.program);
}

void FluidSynth::silence() {
    fluid_synth_all_sounds_off(impl_->synth, -1);
}

void FluidSynth::render(std::span<float> left_right) {
    constexpr std::size_t kChunkFrames = 4096;
    for (std::size_t done = 0; done < left_right.size() / 2; done += kChunkFrames) {
        const std::size_t frames = std::min(kChunkFrames, left_right.size() / 2 - done);
        float* out = left_right.data() + 2 * done;
        fluid_synth_write_float(impl_->synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
    }
}

bool FluidSynth::start_audio(std::string& reason) {
    if (impl_->audio != nullptr) return true;
    quiet_alsa();
    take_error();
    if (impl_->try_jack() || impl_->try_driver(nullptr)) return true;
    reason = take_error();
    char* configured = nullptr;
    fluid_settings_getstr_default(impl_->settings, "audio.driver", &configured);
    const std::string tried = configured != nullptr ? configured : "";
    for (const char* name : kFallbackDrivers) {
        if (name != tried && impl_->try_driver(name)) return true;
    }
    if (reason.empty()) reason = "no audio driver could be opened";
    return false;
}

}  // namespace pc::mididrv
