/*
 * Plays MIDI messages through a FluidSynth synthesizer loaded with one soundfont. The constructor
 * opens the font, fills in the settings, creates the synthesizer and loads the font into it, and
 * throws when one of these fails. After that apply() changes the synthesizer's state and render()
 * draws sound from it, while prepare() loads a song's presets ahead of playing.
 */
#include "pc/mididrv/fluid/fluid_synth.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "pc/mididrv/fluid/native.h"
#include "pc/mididrv/track_use.h"

namespace pc::mididrv {
namespace {

// Whether the soundfont's samples may be locked in memory: only where the system sets no bound
// (root, or a user given an unlimited memlock). Under the usual small limit locking some of them
// gains nothing and uses up what JACK's client needs to lock its shared memory, so that the
// synthesizer could not reach a JACK server.
bool may_lock_all_memory() {
    rlimit limit{};
    // A failed query counts as a limit, so locking stays off.
    return geteuid() == 0 ||
           (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY);
}

}  // namespace

// The synthesizer goes first because it uses the settings. The null tests matter when the
// FluidSynth constructor throws halfway: impl_ is already built then, and is destroyed with only
// some handles set.
FluidSynth::Impl::~Impl() {
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
}

FluidSynth::FluidSynth(const std::string& soundfont, int sample_rate, int threads)
    : impl_(std::make_unique<Impl>()) {
    quiet_fluid_logging();
    try {
        impl_->file.emplace(soundfont);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("the soundfont " + soundfont + " " + e.what());
    }
    impl_->settings = new_fluid_settings();
    if (impl_->settings == nullptr) throw std::runtime_error("FluidSynth could not start");
    fluid_settings_setnum(impl_->settings, "synth.sample-rate", sample_rate);
    // Samples are loaded when a preset is selected or pinned, not with the font. The settings must
    // all be in place before new_fluid_synth(), which reads them.
    fluid_settings_setint(impl_->settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(impl_->settings, "synth.lock-memory", may_lock_all_memory() ? 1 : 0);
    fluid_settings_setint(impl_->settings, "synth.cpu-cores", threads);
    impl_->synth = new_fluid_synth(impl_->settings);
    if (impl_->synth == nullptr) throw std::runtime_error("FluidSynth could not start");
    // With dynamic loading the library returns to this name for samples later, so impl_->file has
    // to live as long as the synthesizer.
    impl_->soundfont_id = fluid_synth_sfload(impl_->synth, impl_->file->library_name().c_str(), 1);
    if (impl_->soundfont_id == FLUID_FAILED) {
        // The library's reason names the file by its descriptor: ours says it.
        (void)take_fluid_error();
        throw std::runtime_error(
            "the soundfont " + soundfont +
            " could not be loaded: it is damaged or of a kind FluidSynth does not read");
    }
    fluid_synth_set_channel_type(impl_->synth, kDrumChannel, CHANNEL_TYPE_DRUM);
    fluid_synth_program_select(impl_->synth, kDrumChannel, impl_->soundfont_id, kDrumBank, 0);
}

FluidSynth::~FluidSynth() = default;

// Expects one whole message with its status byte; the data bytes are read without a length check.
void FluidSynth::apply(Message m) {
    fluid_synth_t* s = impl_->synth;
    const int channel = m[0] & 0x0F;
    switch (m[0] & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(s, channel, m[1]);
            return;
        case 0x90:
            // Velocity 0 is a note-off by MIDI's rule, which the library applies itself.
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
            // Fourteen bits, low seven first: data bytes 0 and 64 give 8192, the centre.
            fluid_synth_pitch_bend(s, channel, m[1] | (m[2] << 7));
            return;
        default:
            break;
    }
    if (m[0] == 0xF0 && m.size() > 2) {
        // The library wants the body without F0h and the closing F7h: a 6-byte message passes on 4
        // bytes from index 1.
        fluid_synth_sysex(s, reinterpret_cast<const char*>(m.data() + 1),
                          static_cast<int>(m.size() - 2), nullptr, nullptr, nullptr, 0);
    } else if (m[0] == 0xFF) {
        fluid_synth_system_reset(s);
    }
}

void FluidSynth::prepare(const SongUse& use) {
    // A pinned preset stays loaded, so a program change in mid-song need not wait for samples to
    // be read.
    for (const Preset& preset : use.presets)
        fluid_synth_pin_preset(impl_->synth, impl_->soundfont_id, preset.bank, preset.program);
}

void FluidSynth::silence() {
    // Channel -1 means all channels; notes are cut without their release.
    fluid_synth_all_sounds_off(impl_->synth, -1);
}

void FluidSynth::render(std::span<float> left_right) {
    constexpr std::size_t kChunkFrames = 4096;
    // Counted in stereo frames: 10,000 are rendered as 4096, 4096 and 1808. An odd last float is
    // left untouched.
    for (std::size_t done = 0; done < left_right.size() / 2; done += kChunkFrames) {
        const std::size_t frames = std::min(kChunkFrames, left_right.size() / 2 - done);
        float* out = left_right.data() + 2 * done;
        // Both channels write to the same buffer, left from offset 0 and right from offset 1 in
        // steps of 2, which interleaves them.
        fluid_synth_write_float(impl_->synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
    }
}

}  // namespace pc::mididrv
