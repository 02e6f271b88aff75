// The software synthesizer behind the driver, rendered offline in the simulated machine's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/mididrv/fluid/soundfont.h"
#include "pc/mididrv/offline/background_synth.h"
#include "pc/mididrv/offline/offline_synth.h"
#include "pc/mididrv/resident.h"
#include "pc/resident.h"
#include "pc/sim/machine.h"
#include "synth_song.h"

namespace {

constexpr int kRate = 22050;
// The reverb keeps a tiny offset in its output (about 2e-8), far below anything audible.
constexpr float kSilent = 1e-5f;  // -100 dB

void send(pc::FarPtr entry, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        pc::Registers regs;
        regs.ax = 16;
        regs.cx = b;
        pc::far_call(entry, regs);
    }
}

float peak(std::span<const float> samples) {
    float most = 0;
    for (float s : samples) most = std::max(most, std::fabs(s));
    return most;
}

TEST(OfflineSynth, IsSilentUntilTheFirstNoteOnAndSoundsAfterIt) {
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (soundfont.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    pc::sim::Machine machine;
    auto owned = std::make_unique<pc::mididrv::OfflineSynth>(soundfont, kRate);
    pc::mididrv::OfflineSynth& synth = *owned;
    pc::mididrv::Resident driver(std::move(owned),
                                 {pc::mididrv::kDefaultVector, [&] { return machine.now(); }});

    send(driver.entry(), {0xC0, 0, 0xB0, 7, 127});
    machine.advance_to(pc::sim::from_us(100'000));
    send(driver.entry(), {0x90, 60, 110});
    machine.advance_to(pc::sim::from_us(400'000));
    send(driver.entry(), {0x80, 60, 0});
    const std::vector<float> sound = synth.render_until(pc::sim::from_us(500'000));

    ASSERT_EQ(sound.size(), 2u * kRate / 2);
    const std::span<const float> all(sound);
    const std::size_t note_on = 2 * kRate / 10;
    EXPECT_LT(peak(all.first(note_on)), kSilent);
    EXPECT_GT(peak(all.subspan(note_on, 2 * kRate / 10)), 1000 * kSilent);
    EXPECT_TRUE(synth.render_until(pc::sim::from_us(400'000)).empty());
}

// ---- The sound does not depend on how often it is taken, nor on the threads.

constexpr int kRenderRate = 44100;
constexpr pc::sim::Time kInterrupt = pc::sim::kUnitsPerSecond / 120;

// What the driver hands on, at the machine's interrupts; no bytes stands for a silence.
struct Timed {
    pc::sim::Time time;
    std::vector<std::uint8_t> bytes;
};
using Stream = std::vector<Timed>;

pc::sim::Time at_interrupt(double seconds) {
    return static_cast<pc::sim::Time>(std::ceil(seconds * 120)) * kInterrupt;
}

// Chords, drums, pedal, pitch bends, a reset by exclusive message and a silence, with notes
// that sound over each change; messages fall at every offset within the synthesizer's blocks.
Stream made_stream() {
    Stream s;
    const auto at = [&s](double seconds, std::vector<std::uint8_t> bytes) {
        s.push_back({at_interrupt(seconds), std::move(bytes)});
    };
    at(0, {0xC0, 0});
    at(0, {0xC1, 48});
    at(0, {0xB1, 64, 127});
    for (int beat = 0; beat < 24; ++beat) {
        const double t = beat * 0.25;
        const auto note = static_cast<std::uint8_t>(48 + beat % 12);
        at(t, {0x99, beat % 2 == 0 ? std::uint8_t{36} : std::uint8_t{38}, 120});
        at(t + 0.01, {0x99, 42, 90});
        at(t, {0x90, note, 100});
        at(t, {0x91, static_cast<std::uint8_t>(note + 7), 80});
        at(t + 0.11, {0xE0, 0, static_cast<std::uint8_t>(32 + beat * 4)});
        at(t + 0.2, {0x80, note, 0});
        if (beat == 8) at(t + 0.05, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
        if (beat == 16) at(t + 0.13, {});
    }
    at(6.5, {0xB1, 64, 0});
    std::stable_sort(s.begin(), s.end(),
                     [](const Timed& a, const Timed& b) { return a.time < b.time; });
    return s;
}

// A song file's channel messages, each at the interrupt that sends it.
Stream file_stream(const std::string& path) {
    Stream s;
    for (TimedMessage& m : read_song_messages(path).messages)
        s.push_back({at_interrupt(m.seconds), std::move(m.bytes)});
    return s;
}

std::uint64_t frame_at(pc::sim::Time time) {
    return time / pc::sim::kUnitsPerSecond * kRenderRate +
           time % pc::sim::kUnitsPerSecond * kRenderRate / pc::sim::kUnitsPerSecond;
}

// The sound made in one call per gap between messages, each message right after the sound up
// to its frame: what the synthesizer alone does with the stream.
std::vector<float> one_call_per_gap(const std::string& soundfont, const Stream& stream,
                                    pc::sim::Time end) {
    pc::mididrv::FluidSynth synth(soundfont, kRenderRate);
    std::vector<float> sound;
    const auto render_to = [&](pc::sim::Time time) {
        const std::size_t done = sound.size();
        sound.resize(std::max(done, 2 * frame_at(time)));
        synth.render(std::span<float>(sound).subspan(done));
    };
    for (const Timed& m : stream) {
        render_to(m.time);
        if (m.bytes.empty())
            synth.silence();
        else
            synth.apply(m.bytes);
    }
    render_to(end);
    return sound;
}

// What a render takes at each stretch: all the sound up to then, or, from the synthesizer on
// its own thread, what is ready.
std::vector<float> take_some(pc::mididrv::OfflineSynth& synth, pc::sim::Time until) {
    return synth.render_until(until);
}
std::vector<float> take_some(pc::mididrv::BackgroundSynth& synth, pc::sim::Time until) {
    return synth.take(until);
}

// The stream through the offline synthesizer, the sound taken every `take_every` (0: only at
// the end) before the messages due then, as a render takes it, and all of it at the end.
template <typename Synth>
std::vector<float> offline(const std::string& soundfont, const Stream& stream, pc::sim::Time end,
                           pc::sim::Time take_every, int threads) {
    Synth synth(soundfont, kRenderRate, threads);
    std::vector<float> sound;
    const auto add = [&](const std::vector<float>& more) {
        sound.insert(sound.end(), more.begin(), more.end());
    };
    pc::sim::Time next_take = take_every;
    for (const Timed& m : stream) {
        for (; take_every != 0 && next_take <= m.time; next_take += take_every)
            add(take_some(synth, next_take));
        if (m.bytes.empty()) {
            synth.silence(m.time);
            continue;
        }
        for (std::uint8_t b : m.bytes) synth.byte(m.time, b);
    }
    add(synth.render_until(end));
    return sound;
}

struct Taking {
    const char* name;
    pc::sim::Time every;
    int threads;
    bool own_thread = false;
};

// Threads add the voices up in another order, which can move a sample by a few units in the
// last place; a message on another block moves thousands by far more.
constexpr float kThreadsTolerance = 1e-6f;

void expect_same_sound(const std::string& soundfont, const Stream& stream) {
    const pc::sim::Time end = stream.back().time + 2 * pc::sim::kUnitsPerSecond;
    const std::vector<float> expected = one_call_per_gap(soundfont, stream, end);
    ASSERT_EQ(expected.size(), 2 * frame_at(end));
    ASSERT_GT(peak(expected), 0.05f);
    const Taking takings[] = {
        {"at every interrupt", kInterrupt, 1},
        {"every 0.37 s", pc::sim::from_us(370'000), 1},
        {"only at the end", 0, 1},
        {"every 0.37 s by 4 threads", pc::sim::from_us(370'000), 4},
        {"on its own thread, what is ready at every interrupt", kInterrupt, 1, true},
        {"on its own thread, every 0.37 s by 4 threads", pc::sim::from_us(370'000), 4, true},
    };
    for (const Taking& t : takings) {
        SCOPED_TRACE(t.name);
        const std::vector<float> sound =
            t.own_thread
                ? offline<pc::mididrv::BackgroundSynth>(soundfont, stream, end, t.every, t.threads)
                : offline<pc::mididrv::OfflineSynth>(soundfont, stream, end, t.every, t.threads);
        ASSERT_EQ(sound.size(), expected.size());
        std::size_t first_off = sound.size();
        for (std::size_t i = 0; i < sound.size() && first_off == sound.size(); ++i) {
            const float off = std::fabs(sound[i] - expected[i]);
            if (t.threads == 1 ? off != 0 : off > kThreadsTolerance) first_off = i;
        }
        EXPECT_EQ(first_off, sound.size()) << "differs from frame " << first_off / 2;
    }
}

TEST(OfflineSynth, MakesTheSoundOfOneCallPerGapHoweverItIsTaken) {
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (soundfont.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    {
        SCOPED_TRACE("a made stream");
        expect_same_sound(soundfont, made_stream());
    }
    {
        SCOPED_TRACE("the demo song");
        const Stream demo = file_stream(std::string(PADSTAGE_BINARY_DIR) + "/demo/demo.mid");
        ASSERT_FALSE(demo.empty());
        expect_same_sound(soundfont, demo);
    }
    // A song of the corpus too, when it is there.
    const Stream real =
        file_stream(std::string(PADSTAGE_CORPUS_DIR) + "/midi/nfr__Avgvst_Danger.mid");
    if (real.empty()) return;
    SCOPED_TRACE("a real song");
    expect_same_sound(soundfont, real);
}

}  // namespace
