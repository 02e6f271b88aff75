/*
 * Checks the picture reader on files built in memory: telling the kind, reading RIX3 and PBM
 * headers, unpacking bodies and finding chunks in order. Most tests go through read_picture, which
 * detects the kind, reads the size, reads the pixels and shows the palette; this order matters
 * because each read goes on where the one before left the stream. Marker bytes show which parts of
 * the buffer were written and where the stream stopped. The simulated machine supplies the DAC and
 * collects stderr, which stays empty because the reader returns its reasons instead of printing
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/sim/machine.h"
#include "pc/video.h"
#include "picture/picture.h"
#include "tests/picture/fixtures.h"

namespace {

using fixtures::be32;
using fixtures::bmhd;
using fixtures::Bytes;
using fixtures::chunk;
using fixtures::chunk_with_length;
using fixtures::dac_bytes;
using fixtures::form;
using fixtures::text;
using fixtures::operator+;

// Fills the buffer before a read, so a byte that still holds this value afterwards counts as not
// written.
constexpr std::uint8_t kFill = 0xEE;
// Placed directly behind a picture: when it is the next byte in the stream, the reader took
// neither too much nor too little.
constexpr std::uint8_t kSentinel = 0x5A;
constexpr std::size_t kGuard = 64;

// What one picture read left behind.
struct Read {
    int kind = 0;
    std::uint16_t width = 0, height = 0;
    std::uint8_t compression = 0;
    Bytes pixels;
    int next_byte = EOF;  // the stream's next byte after the read
    std::string message;  // the reasons the reads gave, as the program shows them
};

// Reads a picture as the program does, into a buffer of `size` bytes with a guard behind it.
Read read_picture(const Bytes& file, int purpose, std::uint16_t size) {
    auto s = fixtures::stream_of(file);
    Read r;
    r.kind = pic_detect(s.get(), purpose);
    // The pixels are read even when the size could not be, so the message can hold the reasons of
    // both calls, in that order.
    r.message = pic_reason(pic_read_size(s.get(), r.kind, &r.width, &r.height, &r.compression));
    // A write of up to 64 bytes past `size` lands in the guard, where it shows as a changed fill
    // byte instead of damaging other memory.
    Bytes buffer(size + kGuard, kFill);
    PicPalette palette{};
    r.message += pic_reason(
        pic_read_pixels(buffer.data(), size, s.get(), r.kind, r.width, r.compression, &palette));
    // Called whatever the reads gave. The tests that expect an unchanged DAC rely on a palette
    // that was not loaded having no effect here.
    pic_show_palette(palette);
    EXPECT_EQ(Bytes(buffer.begin() + size, buffer.end()), Bytes(kGuard, kFill))
        << "stored past size";
    r.pixels.assign(buffer.begin(), buffer.begin() + size);
    r.next_byte = std::fgetc(s.get());
    return r;
}

TEST(PicDetect, TellsTheKindFromTheMagicAndPurposeAndLeavesTheStreamAfterIt) {
    pc::sim::Machine machine;
    struct Case {
        std::string bytes;
        int purpose;
        int kind;
        // Four bytes are consumed even when the magic is unknown, and fewer only when the file is
        // shorter: "FOR" ends at 3.
        long position;
    } cases[] = {
        {"RIX3..", 1, PIC_RIX_PALETTE, 4}, {"RIX3..", 2, PIC_RIX, 4},
        {"FORM..", 1, PIC_PBM_PALETTE, 4}, {"FORM..", 2, PIC_PBM, 4},
        {"FORM..", 0, PIC_PBM, 4},         {"rix3..", 1, PIC_UNKNOWN, 4},
        {"GIF89a", 1, PIC_UNKNOWN, 4},     {"FOR", 1, PIC_UNKNOWN, 3},
        {"", 1, PIC_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + " purpose " + std::to_string(c.purpose));
        auto s = fixtures::stream_of(text(c.bytes));
        EXPECT_EQ(pic_detect(s.get(), c.purpose), c.kind);
        EXPECT_EQ(std::ftell(s.get()), c.position);
    }
    EXPECT_TRUE(machine.stderr_text().empty());
}

TEST(Rix3, BackgroundPaletteGoesToTheDacUnchangedAndPixelsFollowIt) {
    pc::sim::Machine machine;
    const Bytes pal = fixtures::palette(1, 63);
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    // The sentinel follows the 3 x 2 = 6 pixels, so it must be the next byte once 6 bytes have
    // been stored.
    const Bytes file = fixtures::rix3(3, 2, pal, pixels) + Bytes{kSentinel};

    const Read r = read_picture(file, PURPOSE_BACKGROUND, 6);
    EXPECT_EQ(r.kind, PIC_RIX_PALETTE);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.compression, 0);
    EXPECT_EQ(r.pixels, pixels);
    EXPECT_EQ(r.next_byte, kSentinel);
    // RIX3 palette values reach the DAC as they are, while those of a PBM's CMAP are shifted right
    // by two first.
    EXPECT_EQ(dac_bytes(), pal);
    EXPECT_TRUE(machine.stderr_text().empty());
}

TEST(Rix3, PadPicturePassesOverThePaletteAndAShortFileLeavesTheRestOfDest) {
    pc::sim::Machine machine;
    const Bytes before = dac_bytes();
    // RIX3 sizes are stored low byte first: 0x40, 0x01 is 0x0140 = 320 and 0xC8, 0x00 is 200. The
    // BMHD sizes further down have the high byte first.
    const Bytes header = fixtures::text("RIX3") + Bytes{0x40, 0x01, 0xC8, 0x00};
    // Only three pixels follow the palette although five are asked for, so the last two bytes of
    // the buffer keep the fill value.
    const Bytes file = header + Bytes{0, 0} + fixtures::palette(1, 63) + Bytes{7, 8, 9};

    const Read r = read_picture(file, PURPOSE_PAD, 5);
    EXPECT_EQ(r.kind, PIC_RIX);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 200);
    EXPECT_EQ(r.pixels, (Bytes{7, 8, 9, kFill, kFill}));
    EXPECT_EQ(dac_bytes(), before);
}

// A PBM for a pad: FORM, BMHD, then the given chunks.
Bytes pbm(std::uint16_t width, std::uint16_t height, std::uint8_t compression, const Bytes& rest) {
    return form("PBM ", bmhd(width, height, compression) + rest);
}

TEST(PbmHeader, BmhdLengthDecidesWhereTheCompressionByteIsAndHowMuchIsConsumed) {
    pc::sim::Machine machine;
    // Builds BMHD data for 320 x 200 in which each byte after the size holds its own offset, so
    // the compression value that is read tells where it was taken from. The length must be at
    // least 4, or the unsigned subtraction wraps.
    auto bmhd_data = [](std::size_t length) {
        Bytes d = Bytes{0x01, 0x40, 0x00, 0xC8} + Bytes(length - 4, 0);
        for (std::size_t i = 4; i < length; ++i) d[i] = std::uint8_t(i);  // byte i holds i
        return d;
    };
    struct Case {
        const char* what;
        Bytes chunks;
        // The expected byte lies ten before the end of the data, counted with its pad: 20 gives
        // offset 10, 21 is padded to 22 and gives 12, and 14 gives 4. With 12 or 4 bytes of data
        // the result is 0.
        std::uint8_t compression;
    } cases[] = {
        {"20 bytes: offset 10", chunk("BMHD", bmhd_data(20)), 10},
        {"21 bytes and its pad: offset 12", chunk("BMHD", bmhd_data(21)), 12},
        {"14 bytes: offset 4", chunk("BMHD", bmhd_data(14)), 4},
        {"12 bytes: none", chunk("BMHD", bmhd_data(12)), 0},
        {"4 bytes: none", chunk("BMHD", bmhd_data(4)), 0},
        {"odd chunk ahead skipped with its pad",
         chunk("ANNO", Bytes{1, 2, 3, 4, 5}) + chunk("BMHD", bmhd_data(20)), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = fixtures::stream_of(form("PBM ", c.chunks) + Bytes{kSentinel});
        std::uint16_t width = 0, height = 0;
        // Starts at a value no case expects, so a 0 must have been stored by the reader.
        std::uint8_t compression = 99;
        ASSERT_EQ(pic_detect(s.get(), PURPOSE_PAD), PIC_PBM);
        EXPECT_EQ(pic_read_size(s.get(), PIC_PBM, &width, &height, &compression), PIC_OK);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 200);
        EXPECT_EQ(compression, c.compression);
        // The BMHD must be consumed to its end, pad byte included, whatever its length, because
        // the search for the next chunk starts from there.
        EXPECT_EQ(std::fgetc(s.get()), kSentinel);
    }
    EXPECT_TRUE(machine.stderr_text().empty());
}

TEST(PbmHeader, WrongFormTypeOrMissingBmhdGivesZeroSizeAndItsMessage) {
    // The form type is compared exactly, so "pbm " in lower case is refused just like "ILBM". In
    // the ANNO case the declared length reaches far past the end of the file, so the BMHD that
    // physically follows must not be found.
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"planar ILBM", form("ILBM", bmhd(4, 4, 0)), "No DP II file"},
        {"type without its space", form("pbm ", bmhd(4, 4, 0)), "No DP II file"},
        {"file ends in the type", text("FORMxxxxPB"), "No DP II file"},
        {"no BMHD", form("PBM ", chunk("CMAP", Bytes(768, 0)) + chunk("BODY", Bytes(16, 0))),
         "No good ILBM [BMHD]\n"},
        {"BMHD behind a chunk that runs past the end",
         form("PBM ", chunk_with_length("ANNO", 0xFFFFFFFF, Bytes{1, 2}) + bmhd(4, 4, 0)),
         "No good ILBM [BMHD]\n"},
        {"nothing after the type", form("PBM ", {}), "No good ILBM [BMHD]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::sim::Machine machine;
        auto s = fixtures::stream_of(c.file);
        // Nonzero start values show that a failed read sets all three results to zero and does not
        // leave them alone.
        std::uint16_t width = 7, height = 7;
        std::uint8_t compression = 7;
        ASSERT_EQ(pic_detect(s.get(), PURPOSE_PAD), PIC_PBM);
        EXPECT_EQ(pic_reason(pic_read_size(s.get(), PIC_PBM, &width, &height, &compression)),
                  c.message);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(compression, 0);
        EXPECT_EQ(machine.stderr_text(), "") << "the reader never prints";
    }
}

// One BODY chunk and what reading it must give. `size` is the room in the buffer and need not
// equal width times height, which lets a case stop early or ask for more than the body holds.
struct Body {
    const char* what;
    std::uint16_t width, height;
    std::uint8_t compression;
    Bytes body;  // the whole BODY chunk
    std::uint16_t size;
    Bytes pixels;
    int next_byte;
};

// In a packed body a control byte n up to 127 is followed by n + 1 literal bytes, 128 does
// nothing, and a higher n repeats the next byte 257 - n times, so 0xFD gives 4 copies. Rows of odd
// width are stored with a pad byte that takes part in the runs but is not kept.
TEST(PbmBody, EveryStorageAndRunKindFillsDestAndStopsWhereTheBodyEnds) {
    // Each of the 128 values is different, so a lost, doubled or shifted byte shows up in the
    // comparison.
    const Bytes literal128 = [] {
        Bytes b(128);
        for (int i = 0; i < 128; ++i) b[i] = std::uint8_t(i);
        return b;
    }();
    // In the packed case of odd width, control 3 takes A, B, C and the row's pad 0, and 0xFD gives
    // four 5s, the last of them again a pad, which leaves A B C 5 5 5. That body has 7 bytes, so
    // the chunk's own pad byte is still unread. A packed body is consumed to its declared length
    // even when the buffer is full, whereas a plain one stops as soon as `size` pixels are stored.
    const Body cases[] = {
        {"plain, even width", 2, 2, 0, chunk("BODY", {1, 2, 3, 4}), 4, {1, 2, 3, 4}, kSentinel},
        {"plain, odd width drops each row's pad byte",
         3,
         2,
         0,
         chunk("BODY", {0xA, 0xB, 0xC, 0xFF, 0xD, 0xE, 0xF, 0xFF}),
         6,
         {0xA, 0xB, 0xC, 0xD, 0xE, 0xF},
         kSentinel},
        {"packed, odd width",
         3,
         2,
         1,
         chunk("BODY", {3, 0xA, 0xB, 0xC, 0, 0xFD, 5}),
         6,
         {0xA, 0xB, 0xC, 5, 5, 5},
         0},
        {"control 0: one literal",
         2,
         1,
         1,
         chunk("BODY", {0, 0xAA, 0, 0xBB}),
         2,
         {0xAA, 0xBB},
         kSentinel},
        {"control 127: 128 literals", 128, 1, 1, chunk("BODY", Bytes{127} + literal128), 128,
         literal128, 0},  // the chunk's pad byte
        {"control 128: nothing",
         2,
         1,
         1,
         chunk("BODY", {0x80, 0, 0xAA, 0x80, 0, 0xBB}),
         2,
         {0xAA, 0xBB},
         kSentinel},
        {"control 129: 128 copies", 128, 1, 1, chunk("BODY", {0x81, 0xCC}), 128, Bytes(128, 0xCC),
         kSentinel},
        {"control 255: 2 copies", 2, 1, 1, chunk("BODY", {0xFF, 0xDD}), 2, {0xDD, 0xDD}, kSentinel},
        {"a run crosses a row end and its pad byte",
         3,
         2,
         1,
         chunk("BODY", {0xFB, 7, 0, 9}),
         6,
         {7, 7, 7, 7, 7, 9},
         kSentinel},
        {"odd length is not made even",
         2,
         1,
         1,
         chunk_with_length("BODY", 3, {1, 0xAA, 0xBB, kSentinel}),
         2,
         {0xAA, 0xBB},
         kSentinel},
        {"unpacked body longer than size: the rest is read and dropped",
         2,
         1,
         1,
         chunk("BODY", {0x83, 0x77, 1, 1, 2, 0x80}),
         2,
         {0x77, 0x77},
         kSentinel},
        {"literal run past the length keeps the bytes the body holds",
         2,
         2,
         1,
         chunk_with_length("BODY", 3, {5, 0xAA, 0xBB, kSentinel}),
         4,
         {0xAA, 0xBB, kFill, kFill},
         kSentinel},
        {"repeat run whose value lies past the length",
         2,
         1,
         1,
         chunk_with_length("BODY", 1, {0xFE, kSentinel}),
         2,
         {kFill, kFill},
         kSentinel},
        {"end of file inside a packed body",
         2,
         2,
         1,
         text("BODY") + be32(1000) + Bytes{1, 0xAA, 0xBB, 0xFE},
         4,
         {0xAA, 0xBB, kFill, kFill},
         EOF},
        {"end of file inside a plain body",
         2,
         2,
         0,
         text("BODY") + be32(4) + Bytes{1, 2},
         4,
         {1, 2, kFill, kFill},
         EOF},
        {"plain odd width, size not whole rows: reading stops at size",
         3,
         2,
         0,
         chunk("BODY", {0xA, 0xB, 0xC, 0xFF, 0xD, 0xE, 0xF, 0xFF}),
         4,
         {0xA, 0xB, 0xC, 0xD},
         0xE},
        {"size 0 stores nothing", 2, 1, 1, chunk("BODY", {0xFF, 0xDD}), 0, {}, kSentinel},
    };
    for (const Body& c : cases) {
        SCOPED_TRACE(c.what);
        pc::sim::Machine machine;
        const Bytes file = pbm(c.width, c.height, c.compression, c.body);
        // The sentinel is left out when the case expects the end of the file, since it would be
        // read as part of the cut-off body.
        const Read r =
            read_picture(c.next_byte == EOF ? file : file + Bytes{kSentinel}, PURPOSE_PAD, c.size);
        EXPECT_EQ(r.pixels, c.pixels);
        EXPECT_EQ(r.next_byte, c.next_byte);
        EXPECT_TRUE(machine.stderr_text().empty());
    }
}

// What the DAC must hold after a read: its old colours, the CMAP's colours, or a palette filled
// partly from bytes behind a CMAP that is too short.
enum class Dac { kept, from_cmap, loaded_from_what_follows };

// The search for a chunk only moves forward, so one that was passed over while looking for another
// is lost. A CMAP ahead of the BMHD is skipped on the way to the BMHD and then reported as
// missing.
TEST(PbmChunks, ChunksAreFoundOnlyInTheOrderBmhdCmapBody) {
    // Control 0xFF repeats the next byte 257 - 255 = 2 times, which fills the picture of 2 x 1
    // pixels.
    const Bytes body = chunk("BODY", {0xFF, 0x42});
    const Bytes pal = fixtures::palette(4);
    const Bytes cmap = chunk("CMAP", pal);
    // The palette takes 768 bytes whatever length the CMAP declares. In the short case these are
    // its own 6, the 10 of the whole BODY chunk and 752 of the 760 zeros, so no BODY is left to
    // find.
    struct Case {
        const char* what;
        int purpose;
        Bytes chunks;
        std::string message;
        Dac dac;
        bool pixels_set;
    } cases[] = {
        {"background, in order", 1, bmhd(2, 1, 1) + cmap + body, "", Dac::from_cmap, true},
        {"pad passes over the CMAP", 2, bmhd(2, 1, 1) + cmap + body, "", Dac::kept, true},
        {"CMAP before BMHD", 1, cmap + bmhd(2, 1, 1) + body, "No good ILBM [CMAP]\n", Dac::kept,
         false},
        {"CMAP after BODY", 1, bmhd(2, 1, 1) + body + cmap, "No good ILBM [BODY]\n", Dac::from_cmap,
         false},
        {"no BODY", 2, bmhd(2, 1, 1) + cmap, "No good ILBM [BODY]\n", Dac::kept, false},
        {"short CMAP: the palette swallows the BODY", 1,
         bmhd(2, 1, 1) + chunk("CMAP", Bytes(6, 0)) + body + Bytes(760, 0), "No good ILBM [BODY]\n",
         Dac::loaded_from_what_follows, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::sim::Machine machine;
        // Taken on this case's new machine before the read, to compare with afterwards.
        const Bytes before = dac_bytes();
        const Read r = read_picture(form("PBM ", c.chunks), c.purpose, 2);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(machine.stderr_text(), "") << "the reader never prints";
        switch (c.dac) {
            case Dac::from_cmap:
                // CMAP values have 8 bits and DAC registers 6, so the expected colours are the
                // chunk's values shifted right by two.
                EXPECT_EQ(dac_bytes(), fixtures::to_6bit(pal));
                break;
            case Dac::kept:
                EXPECT_EQ(dac_bytes(), before);
                break;
            case Dac::loaded_from_what_follows:
                EXPECT_NE(dac_bytes(), before);
                break;
        }
        // A picture that fails before its BODY is found leaves the buffer untouched.
        EXPECT_EQ(r.pixels, (c.pixels_set ? Bytes{0x42, 0x42} : Bytes{kFill, kFill}));
    }
}

}  // namespace
