/*
 * Runs hand-written track bytes through the decoder and compares the resulting slot calls, as
 * text, with a list of expected ones. The table cases play a whole song: the tracks are rewound,
 * then dispatch_due is called at each next_time until tracks_active falls to zero. The remaining
 * tests take smaller steps, reading single variable-length quantities or making one or two
 * dispatches and checking the track fields after them. The log, song_division and tracks_active
 * are globals, so each test that depends on one sets it first.
 */
#include "player/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/base/state.h"
#include "player/play.h"
#include "recording_slots.h"

namespace {

using testing_song::Bytes;
using testing_song::recorder;
using testing_song::Song;
using Calls = std::vector<std::string>;

// A pass over a song without a wait slot only rewinds the tracks.
void rewind(MidiLib* song) {
    song->slots.clock_wait = nullptr;
    play_pass(song);
}

// Plays the song as the pass does, each call stamped with the time of its dispatch.
Calls decode(const std::vector<Bytes>& tracks) {
    // The recorder outlives each test, so a fresh one drops the calls and the stamp of the case
    // before.
    recorder() = {};
    // A positive division keeps the rewind from logging a tempo call, which a negative SMPTE
    // division would do.
    song_division = 96;
    Song song(tracks);
    song.record_synth();
    song.record_clock_tempo();
    std::uint32_t now = 0;
    // The capture is by reference because the loop below changes now after the stamp is installed.
    recorder().stamp = [&now] {
        std::string stamp = "@";
        (stamp += std::to_string(now)) += ' ';
        return stamp;
    };
    rewind(song.get());
    // A nonzero value gets the loop started; from then on dispatch_due keeps it, and clears it
    // when the last track ends.
    tracks_active = 1;
    // The guard turns a decoder that never finishes into a failed expectation instead of a hang.
    for (int guard = 0; tracks_active != 0 && guard < 100000; ++guard) {
        // A track that has just ended can leave its old time in next_time. The next round then
        // finds nothing due and moves on to the real next event, so it adds no calls.
        now = song.get()->next_time;
        dispatch_due(song.get(), now);
    }
    EXPECT_EQ(tracks_active, 0) << "the song never ended";
    return recorder().calls;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A block of `count` bytes that would decode as drum notes if it were read as events.
Bytes note_lookalikes(std::size_t count) {
    // Each group of four reads as delta 0 and "on 9 36 64", so a skip that stops short shows up as
    // extra notes in the log. The resize trims the last group when count is not a multiple of
    // four.
    Bytes b;
    while (b.size() < count) b.insert(b.end(), {0x00, 0x99, 0x24, 0x40});
    b.resize(count);
    return b;
}

// One song and its full log. The 96 that closes each expected tempo call is the division that
// decode sets.
struct DecodeCase {
    const char* name;
    std::vector<Bytes> tracks;
    Calls expected;
};

// GoogleTest finds this by overload and prints the case's name on failure instead of its raw
// bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, RoutesTheTrackBytesToTheSlots) {
    EXPECT_EQ(decode(GetParam().tracks), GetParam().expected);
}

// Worked values: tempo bytes 07 A1 20 give 0x07A120 = 500000, and a tempo cut off after 07 counts
// as 07 00 00 = 458752. With a stated length of 0 the decoder still takes 00 90 3C = 36924, so the
// following 40 becomes a delta of 64 and the note lands at @64. The long skips have lengths 82 B8
// 40 = 2*16384 + 56*128 + 64 = 40000 and 84 A2 70 = 70000, the latter too large for 16 bits.
const DecodeCase kDecodeCases[] = {
    {"RunningStatus",
     {{0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x10, 0x80, 0x3C, 0x00, 0x05, 0x3E, 0x00}},
     {"@0 on 0 60 100", "@0 on 0 62 100", "@16 off 0 60 0", "@21 off 0 62 0"}},
    {"EveryChannelMessage",
     {{0x00, 0xC5, 0x10, 0x00, 0xD0, 0x40, 0x00, 0xE0, 0x00, 0x40, 0x00, 0x99, 0x24,
       0x00, 0x00, 0xA1, 0x3C, 0x20, 0x00, 0xB2, 0x07, 0x64, 0x00, 0x8F, 0x3C, 0x7F}},
     {"@0 prog 5 16", "@0 chanp 0 64", "@0 bend 0 0 64", "@0 on 9 36 0", "@0 keyp 1 60 32",
      "@0 ctl 2 7 100", "@0 off 15 60 127"}},
    {"DataBytesPassedUnmasked",
     {{0x00, 0x90, 0x3C, 0x90, 0x00, 0x3E, 0x40}},
     {"@0 on 0 60 144", "@0 on 0 62 64"}},
    {"SetTempo", {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {"@0 tempo 500000 96"}},
    {"SetTempoHighByteIsUnsigned",
     {{0x00, 0xFF, 0x51, 0x03, 0xF0, 0x00, 0x00}},
     {"@0 tempo 15728640 96"}},
    {"SetTempoLongerThanThreeBytes",
     {{0x00, 0xFF, 0x51, 0x05, 0x07, 0xA1, 0x20, 0x90, 0x90, 0x00, 0x90, 0x3C, 0x40}},
     {"@0 tempo 500000 96", "@0 on 0 60 64"}},
    {"SetTempoShorterThanThreeBytesStillTakesThree",
     {{0x00, 0xFF, 0x51, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x90, 0x3E, 0x50}},
     {"@0 tempo 36924 96", "@64 on 0 62 80"}},
    {"AfterMetaADataByteIsAnotherMetaType",
     {{0x00, 0xFF, 0x01, 0x02, 0x41, 0x42, 0x00, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C,
       0x40}},
     {"@0 tempo 500000 96", "@0 on 0 60 64"}},
    {"SysexReadPast",
     {{0x00, 0xF0, 0x05, 0x90, 0x3C, 0x40, 0x01, 0xF7, 0x00, 0xF7, 0x02, 0x90, 0x3C, 0x00, 0x90,
       0x3C, 0x40}},
     {"@0 on 0 60 64"}},
    {"LongSysexReadPastWhole",
     {concat({{0x00, 0xF0, 0x82, 0xB8, 0x40}, note_lookalikes(40000), {0x00, 0x90, 0x3C, 0x40}})},
     {"@0 on 0 60 64"}},
    {"MetaBeyondSixteenBitsReadPastWhole",
     {concat(
         {{0x00, 0xFF, 0x7F, 0x84, 0xA2, 0x70}, note_lookalikes(70000), {0x05, 0x90, 0x3C, 0x40}})},
     {"@5 on 0 60 64"}},
    {"SysexLongerThanTrackEndsIt",
     {{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x99, 0x24, 0x40},
      {0x00, 0x90, 0x3C, 0x40, 0x10, 0x90, 0x3E, 0x40}},
     {"@0 on 0 60 64", "@16 on 0 62 64"}},
    {"CutShortNoteRoutedWithZero", {{0x00, 0x90, 0x3C}}, {"@0 on 0 60 0"}},
    {"CutShortProgramChange", {{0x00, 0xC3}}, {"@0 prog 3 0"}},
    {"CutShortTempoUsesZeros", {{0x00, 0xFF, 0x51, 0x03, 0x07}}, {"@0 tempo 458752 96"}},
    {"TrackEndingAfterDeltaRoutesNothingMore", {{0x00, 0x90, 0x3C, 0x40, 0x10}}, {"@0 on 0 60 64"}},
    {"UnhandledStatusEndsOnlyItsTrack",
     {{0x00, 0xF8, 0x00, 0x90, 0x3C, 0x40}, {0x00, 0x90, 0x3E, 0x40, 0x10, 0x90, 0x3F, 0x40}},
     {"@0 on 0 62 64", "@16 on 0 63 64"}},
    {"DataByteBeforeAnyStatusEndsTrack", {{0x00, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x40}}, {}},
    {"TracksAtOneTimeInListOrder",
     {{0x00, 0x90, 0x01, 0x40, 0x00, 0x90, 0x02, 0x40, 0x20, 0x90, 0x03, 0x40},
      {0x00, 0x90, 0x04, 0x40, 0x10, 0x90, 0x05, 0x40, 0x10, 0x90, 0x06, 0x40}},
     {"@0 on 0 1 64", "@0 on 0 2 64", "@0 on 0 4 64", "@16 on 0 5 64", "@32 on 0 3 64",
      "@32 on 0 6 64"}},
    {"LateFirstEventOfSecondTrack",
     {{0x00, 0xFF, 0x2F, 0x00}, {0x83, 0x60, 0x90, 0x3C, 0x40}},
     {"@480 on 0 60 64"}},
};

// The case name becomes part of the test name, so it must be unique and hold just letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Decoder, Decoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Input bytes, then the result, the number of bytes read and the track state expected after the
// read.
struct VarlenCase {
    Bytes bytes;
    std::uint32_t value;
    std::uint32_t consumed;
    std::uint16_t state;
};

TEST(TrackVarlen, ReadsQuantitiesAndStopsAtTheTrackEnd) {
    // Each byte adds its low seven bits after a shift by seven: 81 00 gives 1*128 + 0 = 128. A
    // lone 81 also gives 128, as if a zero byte followed, but consumes one byte and ends the
    // track.
    const VarlenCase cases[] = {
        {{0x00}, 0, 1, TRACK_PLAYING},
        {{0x7F}, 127, 1, TRACK_PLAYING},
        {{0x81, 0x00}, 128, 2, TRACK_PLAYING},
        {{0x81, 0x80, 0x00}, 16384, 3, TRACK_PLAYING},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 268435455, 4, TRACK_PLAYING},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, 5, TRACK_PLAYING},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x01}, 1, 6, TRACK_PLAYING},  // bits above 31 are lost
        {{0x81}, 128, 1, TRACK_ENDED},
        {{}, 0, 0, TRACK_ENDED},
    };
    for (const VarlenCase& c : cases) {
        Song song({c.bytes});
        MidiTrack& t = song.track(0);
        // No pass has rewound this song, so the state is set by hand; otherwise TRACK_PLAYING
        // could not be told from a value left at construction.
        t.state = TRACK_PLAYING;
        EXPECT_EQ(track_varlen(&t), c.value);
        EXPECT_EQ(t.consumed, c.consumed);
        EXPECT_EQ(t.state, c.state);
        // The cursor and the consumed count must move together, also when the track runs out.
        EXPECT_EQ(t.cursor, t.data + c.consumed);
    }
}

// Starts each test just after the rewind: the first delta of both tracks is read, next_time is 0
// and no event has been routed.
class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        recorder() = {};
        song_.record_synth();
        song_.record_clock_tempo();
        rewind(song_.get());
    }
    // Events at 0 and 10 on the first track; the second track ends after its event at 0.
    Song song_{{{0x00, 0x90, 0x3C, 0x40, 0x0A, 0x80, 0x3C, 0x00}, {0x00, 0xFF, 0x2F, 0x00}}};
};

TEST_F(Dispatch, ATimeBeforeTheNextEventChangesNothing) {
    // 5 and 7 are values that a real dispatch would not leave behind, so any write to these fields
    // shows.
    song_.get()->next_time = 5;
    tracks_active = 7;
    dispatch_due(song_.get(), 4);
    EXPECT_EQ(song_.get()->next_time, 5u);
    EXPECT_EQ(tracks_active, 7);
    EXPECT_TRUE(recorder().calls.empty());
    // The one byte consumed is the first delta, read by the rewind.
    EXPECT_EQ(song_.track(0).consumed, 1u);
}

TEST_F(Dispatch, TracksAdvanceAndTheEndOfTrackEventEndsNothingByItself) {
    dispatch_due(song_.get(), 0);
    EXPECT_EQ(recorder().calls, Calls{"on 0 60 64"});
    EXPECT_EQ(song_.track(0).time, 10u);
    EXPECT_EQ(song_.track(0).state, TRACK_PLAYING);
    // The end of track meta is read past; the track ends when the delta after it is missing.
    EXPECT_EQ(song_.track(1).time, 0u);
    EXPECT_EQ(song_.track(1).state, TRACK_ENDED);
    // The ended track's last time lowered next_time; the next call finds nothing due.
    EXPECT_EQ(song_.get()->next_time, 0u);
    EXPECT_EQ(tracks_active, 1);
    dispatch_due(song_.get(), 0);
    EXPECT_EQ(recorder().calls.size(), 1u);
    // With track 1 ended, the time comes from track 0 alone: its delta 0A puts the release at 10.
    EXPECT_EQ(song_.get()->next_time, 10u);
}

TEST_F(Dispatch, LastTrackEndingClearsTracksActiveThoughNextTimeWasLowered) {
    dispatch_due(song_.get(), 0);
    dispatch_due(song_.get(), 10);
    EXPECT_EQ(song_.track(0).state, TRACK_ENDED);
    // The ended track's time remains here rather than NOTHING_PENDING, so a loop over dispatch_due
    // has to stop on tracks_active.
    EXPECT_EQ(song_.get()->next_time, 10u);
    EXPECT_EQ(tracks_active, 0);
}

}  // namespace
