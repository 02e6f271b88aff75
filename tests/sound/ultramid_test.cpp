// The synthesizer output on the simulated PC, with a recording driver resident.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/base/state.h"
#include "pc/interrupts.h"
#include "pc/mididrv/recording.h"
#include "pc/mididrv/resident.h"
#include "pc/sim/machine.h"
#include "sound/ultramid.h"

namespace {

using pc::mididrv::Call;
using pc::mididrv::Recording;
using pc::mididrv::Resident;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the driver and the pad table saw, in order: "fn N" for a call, "XX" (hex) for a byte
// through function 16, "pad C N" for a toggle.
std::vector<std::string> g_log;

// Expected and recorded bytes both pass through here, so they compare as equal text.
std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

// The pad table stands here as a recorder, so that toggles and bytes show in one order.
void pad_toggle(int channel, int note) {
    // The sound code links against this definition, so it has to stand outside the unnamed
    // namespaces around it.
    g_log.push_back("pad " + std::to_string(channel) + " " + std::to_string(note));
}

namespace {

// The Resident takes ownership of the recording, so the raw pointer is good only as long as
// resident is. The call hook writes into calls, which is declared before resident and therefore
// destroyed after it.
struct Driver {
    Recording* recording;
    std::vector<Call> calls;
    std::unique_ptr<Resident> resident;
};

class UltraMidTest : public ::testing::Test {
  protected:
    // The log and um_entry are globals that outlive a test. A leftover entry would point at a
    // driver that went away with an earlier fixture.
    UltraMidTest() {
        g_log.clear();
        um_entry = {};
    }

    // Makes a recording driver resident on the given vector without telling the sound code, so
    // that um_open has to find it. Each Driver has its own allocation: the hook's reference to
    // calls and the reference returned here stay valid when a second install makes drivers_ grow.
    Driver& install(std::uint8_t vector) {
        auto& d = drivers_.emplace_back(std::make_unique<Driver>());
        auto recording = std::make_unique<Recording>();
        d->recording = recording.get();
        d->resident = std::make_unique<Resident>(
            std::move(recording), pc::mididrv::Settings{vector, [this] { return machine_.now(); }});
        // Each call is kept twice: whole in the driver's own list, for its data and length, and as
        // text in the shared log, where its order against pad toggles can be seen.
        d->resident->set_call_hook([&calls = d->calls](const Call& call) {
            calls.push_back(call);
            g_log.push_back(call.function == 16 ? hex(call.byte)
                                                : "fn " + std::to_string(call.function));
        });
        return *d;
    }

    // A driver that is already known, as after a successful open.
    Driver& known_driver() {
        Driver& d = install(pc::mididrv::kDefaultVector);
        // Setting the entry by hand skips um_open, so the log holds no greeting or reset when the
        // test begins.
        um_entry = d.resident->entry();
        return d;
    }

    // Declared before drivers_ so that it is destroyed after them; the residents read their time
    // from it.
    pc::sim::Machine machine_;
    std::vector<std::unique_ptr<Driver>> drivers_;
};

std::vector<std::string> bytes(std::initializer_list<int> values) {
    std::vector<std::string> out;
    for (int v : values) out.push_back(hex(v));
    return out;
}

// The controller reset as bytes: six control changes for each channel, channel 0 first.
std::vector<std::string> reset_bytes() {
    // The third and fourth changes select registered parameter 0, the pitch bend range, and the
    // last two set it to 2 semitones and 0 cents. The selection must come before the data. In all
    // 16 channels x 6 changes x 3 bytes = 288 bytes, beginning B0 78 00.
    const int changes[6][2] = {{0x78, 0}, {0x79, 0}, {0x64, 0}, {0x65, 0}, {0x06, 2}, {0x26, 0}};
    std::vector<std::string> out;
    for (int channel = 0; channel < 16; ++channel) {
        for (const auto& change : changes) {
            for (int b : {0xB0 + channel, change[0], change[1]}) out.push_back(hex(b));
        }
    }
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Operations and what they must leave in the log.
struct SendCase {
    const char* what;
    std::function<void()> send;
    std::vector<std::string> expected;
};

TEST_F(UltraMidTest, EachChannelMessageGoesOutCompleteWithItsOwnStatus) {
    // The last case sends two notes on one channel: the second must repeat its status byte 91,
    // although MIDI would allow leaving it out.
    const SendCase cases[] = {
        {"note off", [] { um_note_off(3, 60, 64); }, bytes({0x83, 60, 64})},
        {"note on", [] { um_note_on(0, 40, 100); }, bytes({0x90, 40, 100})},
        {"key pressure", [] { um_key_pressure(4, 61, 7); }, bytes({0xA4, 61, 7})},
        {"control", [] { um_control(15, 7, 127); }, bytes({0xBF, 7, 127})},
        {"program", [] { um_program(2, 33); }, bytes({0xC2, 33})},
        {"channel pressure", [] { um_channel_pressure(11, 90); }, bytes({0xDB, 90})},
        {"pitch bend keeps its byte order", [] { um_pitch_bend(5, 0x12, 0x34); },
         bytes({0xE5, 0x12, 0x34})},
        {"no running status",
         [] {
             um_note_on(1, 60, 1);
             um_note_on(1, 62, 2);
         },
         bytes({0x91, 60, 1, 0x91, 62, 2})},
    };
    Driver& d = known_driver();
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        d.recording->clear();
        c.send();
        // Notes also log a pad toggle, which is left out here because this test is about the bytes
        // alone.
        std::vector<std::string> sent;
        for (const std::string& entry : g_log)
            if (entry.rfind("pad", 0) != 0) sent.push_back(entry);
        EXPECT_EQ(sent, c.expected);
        EXPECT_EQ(d.recording->stream().size(), c.expected.size());
    }
}

TEST_F(UltraMidTest, DrumNotesOutsideThePadRangeAreDroppedAndOthersToggleBeforeTheirBytes) {
    // On channel 9 notes 27 to 87 pass, and the cases sit on both sides of each limit. A dropped
    // note leaves neither a toggle nor a byte. Other channels have no such limit, and their notes
    // call pad_toggle as well.
    const SendCase cases[] = {
        {"drum note 26", [] { um_note_on(9, 26, 100); }, {}},
        {"drum note 88", [] { um_note_off(9, 88, 0); }, {}},
        {"negative drum note", [] { um_note_on(9, -1, 100); }, {}},
        {"drum note 27", [] { um_note_on(9, 27, 100); },
         concat({{"pad 9 27"}, bytes({0x99, 27, 100})})},
        {"drum note 87 off", [] { um_note_off(9, 87, 64); },
         concat({{"pad 9 87"}, bytes({0x89, 87, 64})})},
        {"drum note-on of velocity 0 stays a note-on", [] { um_note_on(9, 38, 0); },
         concat({{"pad 9 38"}, bytes({0x99, 38, 0})})},
        {"note 88 on another channel", [] { um_note_on(0, 88, 5); },
         concat({{"pad 0 88"}, bytes({0x90, 88, 5})})},
    };
    known_driver();
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        c.send();
        EXPECT_EQ(g_log, c.expected);
    }
}

TEST_F(UltraMidTest, ResetCallsFunction18ThenSends288ControllerBytes) {
    Driver& d = known_driver();
    EXPECT_EQ(um_reset(), 0);
    EXPECT_EQ(g_log, concat({{"fn 18"}, reset_bytes()}));
    // Function 18 is a call of its own and adds nothing to the byte stream.
    ASSERT_EQ(d.recording->stream().size(), 288u);
}

TEST_F(UltraMidTest, OpenGreetsResetsHandsEveryTrackInOrderThenCloses) {
    Driver& d = install(0x7C);
    // A second track longer than 64 KiB shows both halves of its length in BX:DX.
    std::vector<std::uint8_t> first = {0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40};
    // 0x12345 splits into 0x0001 and 0x2345; a length cut to 16 bits would arrive as 0x2345.
    std::vector<std::uint8_t> second(0x12345);
    MidiTrack t2{second.data(), nullptr, 0, static_cast<std::uint32_t>(second.size()), 0, 0, 0,
                 nullptr};
    MidiTrack t1{first.data(), nullptr, 0, static_cast<std::uint32_t>(first.size()), 0, 0, 0, &t2};
    MidiLib song{};
    song.tracks = &t1;

    ASSERT_EQ(um_open(&song), 0);
    EXPECT_EQ(um_entry, d.resident->entry());
    // The order matters: greeting, reset, one function 10 for each track along the list, then
    // function 14 once.
    EXPECT_EQ(g_log, concat({{"fn 26", "fn 18"}, reset_bytes(), {"fn 10", "fn 10", "fn 14"}}));
    std::vector<Call> tracks;
    for (const Call& call : d.calls)
        if (call.function == 10) tracks.push_back(call);
    ASSERT_EQ(tracks.size(), 2u);
    // The driver gets the song's own buffer and not a copy, so the track data has to stay alive
    // while the driver may read it.
    EXPECT_EQ(tracks[0].data, first.data());
    EXPECT_EQ(tracks[0].length, first.size());
    EXPECT_EQ(tracks[1].data, second.data());
    EXPECT_EQ(tracks[1].length, 0x12345u);

    g_log.clear();
    um_close();
    // Closing resets the controllers first, while the driver still takes bytes, and calls function
    // 27 last.
    EXPECT_EQ(g_log, concat({{"fn 18"}, reset_bytes(), {"fn 27"}}));
    EXPECT_THAT(machine_.stdout_text(), IsEmpty());
}

TEST_F(UltraMidTest, OpenOfASongWithoutTracksCallsNoFunction10) {
    install(0x78);
    MidiLib song{};
    ASSERT_EQ(um_open(&song), 0);
    EXPECT_EQ(g_log, concat({{"fn 26", "fn 18"}, reset_bytes(), {"fn 14"}}));
}

TEST_F(UltraMidTest, DetectionNeedsAllEightSignatureBytesInTheVectorsSegment) {
    // Vectors 78h to 7Eh point into segments whose text differs from the signature only in its
    // last byte; the driver sits on 7Fh.
    for (std::uint8_t v = 0x78; v < 0x7F; ++v) {
        // The segments run from 0x3780 to 0x37E0, 256 bytes apart, so the eight bytes at offset
        // 0x103 of one never overlap those of the next. The text is looked up by the vector's
        // segment; its offset, 0x0110, plays no part.
        const pc::FarPtr near_miss{static_cast<std::uint16_t>(0x3000 + v * 0x10), 0x0110};
        std::memcpy(pc::at({near_miss.segment, 0x103}), "ULTRAMId", 8);
        pc::set_vector(v, near_miss);
    }
    Driver& d = install(0x7F);
    MidiLib song{};
    ASSERT_EQ(um_open(&song), 0);
    EXPECT_EQ(um_entry, d.resident->entry());
    EXPECT_EQ(d.calls.front().function, 26);
}

TEST_F(UltraMidTest, OfTwoDriversTheLowerVectorIsUsed) {
    // The higher vector is installed first, so the order of installing cannot be what decides.
    Driver& upper = install(0x7D);
    Driver& lower = install(0x7A);
    MidiLib song{};
    ASSERT_EQ(um_open(&song), 0);
    um_note_on(0, 60, 100);
    um_close();
    EXPECT_EQ(um_entry, lower.resident->entry());
    EXPECT_THAT(upper.calls, IsEmpty());
    // One reset from the open and one from the close, 288 bytes each, plus the three bytes of the
    // note: 579.
    EXPECT_EQ(lower.recording->stream().size(), 288u * 2 + 3);
}

TEST_F(UltraMidTest, WithoutADriverEveryPassSaysSoOnceAndSendsNothing) {
    MidiLib song{};
    for (int pass = 0; pass < 2; ++pass) {
        // A reset before any open finds a null entry and must send nothing; the close after a
        // failed open must do the same.
        um_reset();
        EXPECT_EQ(um_open(&song), 1);
        um_close();
    }
    EXPECT_TRUE(um_entry.is_null());
    EXPECT_EQ(machine_.stdout_text(), "Couldn't find UltraMID\nCouldn't find UltraMID\n");
    EXPECT_THAT(g_log, IsEmpty());
}

TEST_F(UltraMidTest, TheEntryFoundCarriesOverToTheNextPassUntilDetectionFails) {
    Driver& d = install(0x78);
    MidiLib song{};
    ASSERT_EQ(um_open(&song), 0);
    // Closing leaves um_entry set, which is what lets the reset below reach the driver without a
    // new detection.
    um_close();
    g_log.clear();
    um_reset();  // the next pass's first reset still reaches the driver
    EXPECT_EQ(g_log, concat({{"fn 18"}, reset_bytes()}));

    // Takes the driver out of memory while um_entry still points to it. The next open must detect
    // afresh and clear the entry, or the close after it would call a driver that is gone. From
    // here on d.recording must not be used.
    d.resident.reset();
    g_log.clear();
    EXPECT_EQ(um_open(&song), 1);
    EXPECT_TRUE(um_entry.is_null());
    um_close();
    EXPECT_THAT(g_log, IsEmpty());
}

TEST_F(UltraMidTest, BytesArriveAtTheMachineTimeTheyAreSent) {
    Driver& d = known_driver();
    // Starting away from time zero shows that the bytes carry the machine's clock and not a count
    // from the first call.
    machine_.advance_to(pc::sim::from_us(2500));
    um_program(0, 1);
    // Each call takes the driver's time before the next can begin.
    EXPECT_THAT(
        d.recording->bytes(),
        ElementsAre(Recording::Byte{pc::sim::from_us(2500), 0xC0},
                    Recording::Byte{pc::sim::from_us(2500 + pc::kDriverCallMicroseconds), 0x01}));
}

}  // namespace
