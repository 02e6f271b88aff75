// The resident MIDI driver: its place in the machine and what its functions do to the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/interrupts.h"
#include "pc/mididrv/live/environment.h"
#include "pc/mididrv/output.h"
#include "pc/mididrv/resident.h"
#include "pc/mididrv/track_use.h"
#include "pc/resident.h"
#include "pc/sim/machine.h"

namespace {

using pc::mididrv::Preset;
using pc::mididrv::Resident;
using pc::mididrv::SongUse;

// Notes what reaches it: messages as text, and the driver's other requests.
class Probe final : public pc::mididrv::MessageOutput {
  public:
    // The log is borrowed, so a test declares its vector before the driver that owns the probe.
    explicit Probe(std::vector<std::string>& log) : log_(log) {}
    // Writes each preset as bank:program, so bank 8 with program 48 reads "8:48". The presets are
    // a sorted set, which keeps the text the same whatever order the track uses them in.
    void prepare(const SongUse& use) override {
        std::string text = "prepare";
        for (const Preset& p : use.presets)
            (((text += ' ') += std::to_string(p.bank)) += ':') += std::to_string(p.program);
        log_.push_back(text);
    }
    void silence(pc::mididrv::Time) override { log_.push_back("silence"); }

  protected:
    void message(pc::mididrv::Time, pc::mididrv::Message bytes) override {
        std::string text;
        for (std::uint8_t b : bytes) {
            if (!text.empty()) text += ' ';
            text += std::to_string(b);
        }
        log_.push_back(text);
    }

  private:
    std::vector<std::string>& log_;
};

// The driver takes its function number in AX; for function 16, CX carries one byte of the MIDI
// stream.
void call(pc::FarPtr entry, std::uint16_t function, std::uint16_t cx = 0) {
    pc::Registers regs;
    regs.ax = function;
    regs.cx = cx;
    pc::far_call(entry, regs);
}

void hand_track(pc::FarPtr entry, const std::vector<std::uint8_t>& track) {
    pc::Registers regs;
    regs.ax = 10;
    regs.es_di = track.data();
    // The length travels as 32 bits, high word in BX and low word in DX: 15 bytes give 0 and 15,
    // and 70000 bytes would give 1 and 4464.
    regs.bx = static_cast<std::uint16_t>(track.size() >> 16);
    regs.dx = static_cast<std::uint16_t>(track.size());
    pc::far_call(entry, regs);
}

TEST(ResidentDriver, SitsInItsSegmentOnItsVectorAndLeavesNoTraceWhenRemoved) {
    pc::sim::Machine machine;
    // An arbitrary earlier owner of the vector, there to be recognised when the driver puts it
    // back.
    const pc::FarPtr before{0x1234, 0x5678};
    pc::set_vector(0x7B, before);
    {
        Resident driver(std::make_unique<pc::mididrv::SilentOutput>(), {0x7B, {}});
        const pc::FarPtr entry = pc::get_vector(0x7B);
        EXPECT_EQ(entry, driver.entry());
        // The driver is found by this signature at offset 0x103 of the segment its vector points
        // into, so its place is fixed for whoever looks for it.
        EXPECT_EQ(std::memcmp(pc::at({entry.segment, 0x103}), "ULTRAMID", 8), 0);
        // A vector already held by a driver is refused, and so is 0x80 below, one past the last
        // vector of the range, 0x7F.
        EXPECT_THROW(Resident(std::make_unique<pc::mididrv::SilentOutput>(), {0x7B, {}}),
                     std::invalid_argument);
        EXPECT_THROW(Resident(std::make_unique<pc::mididrv::SilentOutput>(), {0x80, {}}),
                     std::invalid_argument);
    }
    // The inner scope has destroyed the driver by now, so these checks see the machine after its
    // removal.
    EXPECT_EQ(pc::get_vector(0x7B), before);
    for (std::uint8_t v = 0x78; v <= 0x7F; ++v) {
        const pc::FarPtr p = pc::get_vector(v);
        EXPECT_NE(std::memcmp(pc::at({p.segment, 0x103}), "ULTRAMID", 8), 0);
    }
}

TEST(ResidentDriver, FunctionsReachTheOutputInTheirOwnWays) {
    pc::sim::Machine machine;
    std::vector<std::string> log;
    Resident driver(std::make_unique<Probe>(log), {});
    const pc::FarPtr entry = driver.entry();
    // Bank select 8 and program 0x30 = 48 on one channel give 8:48. The note on status 0x99 comes
    // with no program chosen, so the drum channel counts as 128:0.
    const std::vector<std::uint8_t> track = {0x00, 0xB2, 0x00, 0x08, 0x00, 0xC2, 0x30, 0x00,
                                             0x99, 0x24, 0x64, 0x00, 0xFF, 0x2F, 0x00};
    call(entry, 26);
    hand_track(entry, track);
    call(entry, 14);
    call(entry, 16, 0x90);
    call(entry, 16, 60);
    call(entry, 18);  // the note-on cut short is forgotten
    // After function 18 this byte has neither a note-on to complete nor a running status to lean
    // on, so nothing is logged for it. The next two bytes form a fresh message, logged as "192 7".
    call(entry, 16, 100);
    call(entry, 16, 0xC0);
    call(entry, 16, 7);
    call(entry, 27);
    call(entry, 99);  // unknown functions do nothing
    EXPECT_EQ(log, (std::vector<std::string>{"prepare 8:48 128:0", "192 7", "silence"}));
}

TEST(ResidentDriver, OpensItsOutputAtTheFirstCallOnly) {
    pc::sim::Machine machine;
    std::vector<std::string> log;
    int opened = 0;
    // Passing a function instead of a finished output puts off the opening. It captures the
    // counter and the log by reference, so both are declared ahead of the driver.
    Resident driver(
        [&] {
            ++opened;
            return std::make_unique<Probe>(log);
        },
        pc::mididrv::Settings{});
    EXPECT_EQ(opened, 0) << "installing the driver opens nothing";
    const pc::FarPtr entry = driver.entry();
    call(entry, 26);
    EXPECT_EQ(opened, 1);
    call(entry, 16, 0xC0);
    call(entry, 16, 7);
    call(entry, 27);
    // Still 1 after three more calls: the output opened by the first is kept for the rest.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"192 7", "silence"}));
}

TEST(ResidentDriver, AnOpenerThatGivesNothingLeavesTheDriverSilent) {
    pc::sim::Machine machine;
    Resident driver([] { return std::unique_ptr<pc::mididrv::Output>(); }, pc::mididrv::Settings{});
    call(driver.entry(), 26);
    call(driver.entry(), 16, 0x90);
    // The cast is made on a pointer, so another kind of output gives null and a failed check, not
    // an exception.
    EXPECT_NE(dynamic_cast<pc::mididrv::SilentOutput*>(&driver.output()), nullptr);
}

TEST(TrackUse, NotesThePresetsATrackSelectsAndStopsAtAMalformedEvent) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> track;
        std::set<Preset> expected;
    };
    // Reading stops at the first event that makes no sense, but presets found before it stay. In
    // the meta case the length 0x7F asks for 127 bytes where one is left, and {0, 1} is still
    // expected. In the last case 0x80 announces another delta byte that is not there.
    const Case cases[] = {
        {"programs, bank select and the drum bank",
         {0x00, 0xC0, 0x05, 0x00, 0xB1, 0x00, 0x02, 0x00, 0xC1, 0x10, 0x00, 0xC9, 0x19},
         {{0, 5}, {2, 16}, {128, 25}}},
        {"notes before any program use program 0; running status and metas are read",
         {0x00, 0xFF, 0x03, 0x02, 'h',  'i',  0x00, 0x93, 60,   1,
          0x10, 62,   1,    0x00, 0xF0, 0x01, 0xF7, 0x00, 0xC3, 0x09},
         {{0, 0}, {0, 9}}},
        {"a note-on of velocity 0 selects nothing", {0x00, 0x94, 60, 0}, {}},
        {"data with no status ends the reading", {0x00, 0x40, 0x00, 0xC0, 0x05}, {}},
        {"a meta longer than the track ends the reading",
         {0x00, 0xC0, 0x01, 0x00, 0xFF, 0x01, 0x7F, 0x00},
         {{0, 1}}},
        {"a cut-off delta time", {0x00, 0xC0, 0x02, 0x80}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongUse use;
        pc::mididrv::note_track_use(c.track, use);
        EXPECT_EQ(use.presets, c.expected);
    }
}

class Environment : public ::testing::Test {
  protected:
    // Environment variables belong to the whole process, so they are cleared here, which also
    // happens when an ASSERT leaves the test early.
    ~Environment() override {
        unsetenv("PADSTAGE_MIDI");
        unsetenv("PADSTAGE_MIDI_VECTOR");
    }
    // Outlives a driver held in a test body, since the body's locals are destroyed before the
    // fixture.
    pc::sim::Machine machine_;
};

TEST_F(Environment, NoneInstallsNoDriver) {
    setenv("PADSTAGE_MIDI", "none", 1);
    EXPECT_FALSE(pc::mididrv::install_from_environment().has_value());
}

// What installing the driver says on standard error, and what its first call then says.
struct Said {
    std::string at_install, at_first_call;
};

// The driver goes to the caller's optional so that it stays installed after the return and its
// vector and output can be checked.
Said install_and_call(std::optional<Resident>& driver) {
    Said said;
    ::testing::internal::CaptureStderr();
    driver = pc::mididrv::install_from_environment();
    // GoogleTest captures a stream once at a time, so the first capture is closed before the next
    // begins.
    said.at_install = ::testing::internal::GetCapturedStderr();
    if (!driver) return said;
    ::testing::internal::CaptureStderr();
    call(driver->entry(), 26);
    // A second call inside the same capture: a note repeated on each call would appear twice and
    // fail the exact comparisons.
    call(driver->entry(), 18);
    said.at_first_call = ::testing::internal::GetCapturedStderr();
    return said;
}

TEST_F(Environment, AValueNotUnderstoodIsReportedAtTheFirstCallAndTheDriverStaysSilent) {
    setenv("PADSTAGE_MIDI", "synth:", 1);
    // Read as hexadecimal, which the check on vector 0x7D confirms.
    setenv("PADSTAGE_MIDI_VECTOR", "7D", 1);
    std::optional<Resident> driver;
    const Said said = install_and_call(driver);
    ASSERT_TRUE(driver.has_value());
    EXPECT_EQ(pc::get_vector(0x7D), driver->entry());
    EXPECT_EQ(said.at_install, "");
    EXPECT_EQ(said.at_first_call,
              "padstage: PADSTAGE_MIDI=synth: is not understood, so the song plays silently. Use "
              "synth, synth:FILE.sf2, port:NAME, port:NUMBER or none.\n");
    EXPECT_NE(dynamic_cast<pc::mididrv::SilentOutput*>(&driver->output()), nullptr);
}

TEST_F(Environment, AVectorOutsideTheRangeFallsBackToTheDefault) {
    setenv("PADSTAGE_MIDI", "port:", 1);
    setenv("PADSTAGE_MIDI_VECTOR", "80", 1);
    std::optional<Resident> driver;
    const Said said = install_and_call(driver);
    ASSERT_TRUE(driver.has_value());
    EXPECT_EQ(pc::get_vector(pc::mididrv::kDefaultVector), driver->entry());
    EXPECT_EQ(said.at_install, "");
    // Position 0 means the note on the vector comes first; whatever the "port:" value adds after
    // it is left open.
    EXPECT_EQ(said.at_first_call.find("padstage: PADSTAGE_MIDI_VECTOR=80 is not a vector from 78 "
                                      "to 7F (hex); the MIDI driver uses 78.\n"),
              0u)
        << said.at_first_call;
}

}  // namespace

// The notes speak for the front end that runs the machine, and of what its sound belongs to.
TEST_F(Environment, NotesNameTheFrontEndAndWhatPlays) {
    // The front end is global to the program, so it is saved here and put back before the check,
    // ahead of the other tests.
    const pc::FrontEnd before = pc::front_end();
    pc::set_front_end({"padstage-kit", "the kit", "padstage-kit"});
    setenv("PADSTAGE_MIDI", "bogus", 1);
    setenv("PADSTAGE_MIDI_VECTOR", "80", 1);
    std::optional<Resident> driver;
    const Said said = install_and_call(driver);
    pc::set_front_end(before);
    // The first name replaces "padstage" at the start of each line and the second replaces "the
    // song". With both variables wrong, the vector is reported before the output.
    EXPECT_EQ(said.at_first_call,
              "padstage-kit: PADSTAGE_MIDI_VECTOR=80 is not a vector from 78 to 7F (hex); the "
              "MIDI driver uses 78.\n"
              "padstage-kit: PADSTAGE_MIDI=bogus is not understood, so the kit plays silently. "
              "Use synth, synth:FILE.sf2, port:NAME, port:NUMBER or none.\n");
}
