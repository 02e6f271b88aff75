/*
 * Checks the Standard MIDI File helpers: variable-length numbers must survive a round trip,
 * malformed ones must be refused, and a whole file must match hand-written chunks byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "smf/smf.h"
#include "tests/support/bytes.h"

namespace {

using test_support::Bytes;
using test_support::operator+;

// Numbers at the edges of each length, written and read back.
TEST(SmfNumber, WritesEachLengthAndReadsItBack) {
    const struct {
        std::uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(smf::number(c.value), c.bytes) << c.value;
        // The extra 0x42 must stay unread: a clear top bit ends the number, so for 0x80 the reader
        // takes 81 00 and leaves `at` at 2.
        const Bytes stream = c.bytes + Bytes{0x42};
        std::size_t at = 0;
        EXPECT_EQ(smf::read_number(stream, at), c.value);
        EXPECT_EQ(at, c.bytes.size()) << "stands on the byte after the number";
    }
}

TEST(SmfNumber, ANumberCutShortOrLongerThanFourBytesIsNone) {
    // The first three inputs stop while another byte is still due; the last one does end, but only
    // in a fifth byte.
    for (const Bytes& bad :
         {Bytes{}, Bytes{0x81}, Bytes{0xFF, 0xFF, 0xFF}, Bytes{0x80, 0x80, 0x80, 0x80, 0x00}}) {
        std::size_t at = 0;
        EXPECT_EQ(smf::read_number(bad, at), std::nullopt) << bad.size() << " bytes";
        EXPECT_LE(at, bad.size());
    }
}

TEST(SmfFile, HeaderCountsTheTracksAndEachTrackIsAChunk) {
    const Bytes track = {0x00, 0xFF, 0x2F, 0x00};
    const Bytes file = smf::file(1, 480, {track, track});
    // Fields are big-endian: length 6, format 1, two tracks, and 480 as 0x01E0.
    const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    const Bytes chunk = {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(file, header + chunk + chunk);
}

}  // namespace
