// The software synthesizer behind the driver, rendered offline in the simulated machine's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "pc/mididrv/offline.h"
#include "pc/mididrv/resident.h"
#include "pc/mididrv/soundfont.h"
#include "pc/resident.h"
#include "pc/sim/machine.h"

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

}  // namespace
