/*
 * Loads songs built in memory and checks what the reader leaves behind: its printed text, exit
 * status, track list and header calls. Most tests go through load_bytes, which runs the reader on
 * a simulated machine and returns a Loaded record to compare. The table covers whole and broken
 * inputs with one test body, and the tests after it take sizes, counts and byte positions that
 * need their own checks. The last two build the machine and the library object themselves, because
 * they need slots that load_bytes would fill.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/base/state.h"
#include "driver/driver.h"
#include "midi/reader.h"
#include "pc/sim/machine.h"
#include "song_loading.h"

namespace {

using namespace song_loading;

// One drum note in 12 bytes: note-on at delta 0, note-off after 0x60 = 96 ticks, which is one
// quarter note at the division of 96 used here, then the end of track.
const Bytes kTrackA = {0x00, 0x99, 0x24, 0x64, 0x60, 0x89, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00};
const Bytes kTrackB = {0x00, 0xFF, 0x2F, 0x00};
const Bytes kCtrlZ = {26};

struct ReaderCase {
    const char* name;
    Bytes input;
    std::string error;  // the reader's message; empty when the song loads
    // What the list holds when loading stops, so tracks read before a failure count too:
    // StrayByteBetweenTracks expects kTrackA along with its error.
    std::vector<Bytes> tracks;
    // 1 as soon as the three header words have been read, even if the load fails later; 0 when the
    // input stops or is refused before that.
    std::size_t header_calls;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

std::string expected_output(const std::string& error) {
    return "Reading MIDI file\n" + (error.empty() ? std::string{} : "Error: " + error + "\n\n");
}

const std::string kNoMThd = "Expecting MThd, corrupt midi file?";
const std::string kNoMTrk = "Expecting MTrk, corrupt midi file?";
const std::string kEof = "EOF reached, corrupt midi file";
const std::string kNoMemory = "Out of memory - read_track()";

// The chunk lengths matter in several rows. A header length of 10 means four bytes beyond the six
// bytes of words, so in LongerHeaderIsDropped the loose "MTrk" is swallowed and the next chunk is
// the first track. With a length of 2 all six bytes are still read. A track that claims 100 bytes
// but has 12 ends the load and is not listed.
const ReaderCase kCases[] = {
    {"EmptyInput", {}, "", {}, 0},
    {"InputEndsInsideHeaderId", text("MT"), "", {}, 0},
    {"HeaderWithoutTracks", header(0, 0, 96), "", {}, 1},
    {"TracksInFileOrder",
     header(1, 2, 96) + chunk("MTrk", kTrackA) + chunk("MTrk", kTrackB),
     "",
     {kTrackA, kTrackB},
     1},
    {"MoreTracksThanTheHeaderSays",
     header(1, 2, 96) + chunk("MTrk", kTrackB) + chunk("MTrk", kTrackA) + chunk("MTrk", kTrackB),
     "",
     {kTrackB, kTrackA, kTrackB},
     1},
    {"FewerTracksThanTheHeaderSays", header(1, 3, 96) + chunk("MTrk", kTrackA), "", {kTrackA}, 1},
    {"AnyFormatLoads", header(0x1234, 1, 96) + chunk("MTrk", kTrackA), "", {kTrackA}, 1},
    {"LongerHeaderIsDropped",
     header(1, 1, 96, 10) + text("MTrk") + chunk("MTrk", kTrackA),
     "",
     {kTrackA},
     1},
    {"ShorterHeaderStillHasThreeWords",
     header(1, 1, 96, 2) + chunk("MTrk", kTrackA),
     "",
     {kTrackA},
     1},
    {"EmptyTrackChunkIsATrack",
     header(1, 2, 96) + chunk("MTrk", {}) + chunk("MTrk", kTrackB),
     "",
     {{}, kTrackB},
     1},
    {"CtrlZAfterTheLastTrackEndsTheFile",
     header(0, 1, 96) + chunk("MTrk", kTrackA) + kCtrlZ + kCtrlZ + text("garbage"),
     "",
     {kTrackA},
     1},
    {"CtrlZInPlaceOfTheHeader", kCtrlZ + chunk("MTrk", kTrackA), "", {kTrackA}, 0},
    {"CtrlZInsideATrackId", header(0, 1, 96) + text("MT") + kCtrlZ + text("garbage"), "", {}, 1},
    {"InputEndsInsideATrackId",
     header(0, 2, 96) + chunk("MTrk", kTrackA) + text("MTr"),
     "",
     {kTrackA},
     1},
    {"NotAMidiFile", text("RIFF") + be32(4) + text("RMID"), kNoMThd, {}, 0},
    {"HeaderIdDiffersInItsLastByte", text("MThe") + be32(6), kNoMThd, {}, 0},
    {"UnknownChunkAfterTheHeader",
     header(0, 1, 96) + chunk("Junk", text("abc")) + chunk("MTrk", kTrackA),
     kNoMTrk,
     {},
     1},
    {"StrayByteBetweenTracks",
     header(1, 2, 96) + chunk("MTrk", kTrackA) + Bytes{0} + chunk("MTrk", kTrackB),
     kNoMTrk,
     {kTrackA},
     1},
    {"InputEndsInHeaderLength", text("MThd") + Bytes{0, 0}, kEof, {}, 0},
    {"InputEndsInHeaderWords", text("MThd") + be32(6) + Bytes{0, 1, 0}, kEof, {}, 0},
    {"InputEndsInDroppedHeaderBytes", header(1, 1, 96, 10) + Bytes{1, 2}, kEof, {}, 1},
    {"InputEndsInTrackLength", header(0, 1, 96) + text("MTrk") + Bytes{0, 0}, kEof, {}, 1},
    {"TrackRunsPastTheEnd", header(0, 1, 96) + text("MTrk") + be32(100) + kTrackA, kEof, {}, 1},
    {"TrackTooLongToHold",
     header(0, 1, 96) + text("MTrk") + be32(0x80000000u) + kTrackA,
     kNoMemory,
     {},
     1},
};

class ReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, LoadsOrEndsWithTheReadersMessage) {
    const ReaderCase& c = GetParam();
    // Only rows with an error get MayEnd, so under AddressSanitizer the leak check stays on for
    // the songs that must load.
    const Loaded loaded = load_bytes(c.input, c.error.empty() ? Ending::Returns : Ending::MayEnd);
    EXPECT_EQ(loaded.out, expected_output(c.error));
    EXPECT_EQ(loaded.exit_status, c.error.empty() ? std::nullopt : std::optional<int>{1});
    EXPECT_EQ(loaded.tracks, c.tracks);
    EXPECT_TRUE(loaded.records_as_loaded);
    EXPECT_EQ(loaded.headers.size(), c.header_calls);
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& param) {
                             // GoogleTest needs unique names of letters, digits and underscores
                             // here, which is why the table's names are single words.
                             return std::string{param.param.name};
                         });

TEST(Reader, HeaderWordsReachTheHeaderSlotBeforeExtraBytesAreDropped) {
    const Loaded loaded = load_bytes(header(2, 7, 0xE728, 10) + Bytes{9, 9, 9, 9});
    ASSERT_EQ(loaded.headers.size(), 1u);
    EXPECT_EQ(loaded.headers[0].format, 2);
    EXPECT_EQ(loaded.headers[0].track_count, 7);
    // 0xE728 is 59176 unsigned and 59176 - 65536 = -6360 signed; its high byte 0xE7 is -25 and its
    // low byte 0x28 is 40.
    EXPECT_EQ(loaded.headers[0].division, -6360);  // SMPTE: -25 frames, 40 ticks a frame
    // Four bytes of id, four of length and six of words make 14 when the slot is called; the four
    // extra bytes are taken afterwards, which gives 18.
    EXPECT_EQ(loaded.headers[0].bytes_read_before, 14u);
    EXPECT_EQ(loaded.bytes_read, 18u);
}

TEST(Reader, OnlyTheFirstCtrlZIsRead) {
    const Bytes song = header(0, 1, 96) + chunk("MTrk", kTrackB);
    // The first Ctrl-Z has to be read to be recognised, hence the one byte more than the song; the
    // two after it stay unread.
    EXPECT_EQ(load_bytes(song + kCtrlZ + kCtrlZ + kCtrlZ).bytes_read, song.size() + 1);
}

TEST(Reader, TrackBeyond64KiBIsOneBlockInFileOrder) {
    Bytes big(70'000);
    // The pattern repeats every 251 bytes, which does not divide 65536, so an offset that wrapped
    // at 64 KiB would show: byte 65536 is 175 while byte 0 is 0.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 % 251);
    const Loaded loaded = load_bytes(header(0, 1, 96) + chunk("MTrk", big));
    ASSERT_EQ(loaded.tracks.size(), 1u);
    EXPECT_EQ(loaded.tracks[0], big);
}

TEST(Reader, All65535TracksLoadInFileOrder) {
    Bytes song = header(1, 65'535, 96);
    for (std::uint32_t i = 0; i < 65'535; ++i) {
        // Each track starts with its own number, low byte first, so track 300 (0x012C) begins
        // 0x2C, 0x01 and the loop below can tell its place in the list.
        const Bytes track = chunk("MTrk", {static_cast<std::uint8_t>(i),
                                           static_cast<std::uint8_t>(i >> 8), 0xFF, 0x2F, 0x00});
        song.insert(song.end(), track.begin(), track.end());
    }
    const Loaded loaded = load_bytes(song);
    ASSERT_EQ(loaded.tracks.size(), 65'535u);
    for (std::uint32_t i = 0; i < 65'535; ++i) {
        ASSERT_EQ(loaded.tracks[i][0] | loaded.tracks[i][1] << 8, static_cast<int>(i)) << i;
    }
    EXPECT_TRUE(loaded.records_as_loaded);
}

TEST(Reader, StoreHeaderKeepsTheSignedDivision) {
    // Cleared first because the variable is shared by the whole program; only the call below can
    // then make the check pass.
    song_division = 0;
    store_header(1, 3, -6360);
    EXPECT_EQ(song_division, -6360);
}

// Slots left empty by the client.
TEST(Reader, WithoutByteInputTheReaderEndsTheProgram) {
    pc::sim::Machine machine;
    // Turns the end of the program into a ProgramExit exception, so the test survives it and can
    // look at the status and the output.
    machine.set_throw_on_exit(true);
    MidiLib* song = midilib_new(show_error);
    try {
        mfread(song);
        ADD_FAILURE() << "mfread returned";
    } catch (const pc::sim::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1);
    }
    EXPECT_EQ(machine.stdout_text(),
              "Reading MIDI file\nError: mfread() called without setting Mf_getc\n\n");
    midilib_free(&song);
}

int no_input() {
    return -1;
}

TEST(Reader, WithoutErrorSlotTheProgramEndsSilently) {
    pc::sim::Machine machine;
    machine.set_throw_on_exit(true);
    MidiLib* song = midilib_new(nullptr);
    song->slots.Mf_getc = no_input;
    // At the start of a song an end of input just means there is no header, while counted_getc
    // below treats the same -1 as an error and ends the program.
    EXPECT_EQ(read_header(song), 0);  // no header: not a failure
    try {
        counted_getc(song);
        ADD_FAILURE() << "counted_getc returned at the end of input";
    } catch (const pc::sim::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1);
    }
    EXPECT_EQ(machine.stdout_text(), "");
    midilib_free(&song);
}

}  // namespace
