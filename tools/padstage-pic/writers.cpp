/*
 * Builds whole picture files in memory as byte vectors, which write_file can then put on disk.
 * RIX3 is a flat layout with little-endian sizes, while PBM nests chunks inside a FORM and stores
 * its numbers big-endian. The PBM body goes through row by row, each row padded and, if asked,
 * packed by pack_byterun1.
 */
#include "writers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "pc/core/machine.h"

namespace padpic {

namespace {

void put16le(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

void put16be(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void put32be(Bytes& out, std::size_t value) {
    put16be(out, static_cast<unsigned>(value >> 16 & 0xFFFF));
    put16be(out, static_cast<unsigned>(value & 0xFFFF));
}

// The array of 5 is four letters and the terminating zero, which is not written; an id of another
// length does not compile.
void put_text(Bytes& out, const char (&text)[5]) {
    out.insert(out.end(), text, text + 4);
}

// The stored length leaves out the padding byte: 5 bytes of data are recorded as 5 but take up 6,
// so that the next chunk starts at an even offset.
void put_chunk(Bytes& out, const char (&id)[5], const Bytes& data) {
    put_text(out, id);
    put32be(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
}

// The fields come to 20 bytes, and their order is the file layout.
Bytes bitmap_header(const IndexedImage& image, bool packed) {
    Bytes h;
    put16be(h, static_cast<unsigned>(image.width));
    put16be(h, static_cast<unsigned>(image.height));
    put16be(h, 0);   // x
    put16be(h, 0);   // y
    h.push_back(8);  // planes
    h.push_back(0);  // no mask
    h.push_back(packed ? 1 : 0);
    h.push_back(0);   // unused
    put16be(h, 0);    // transparent colour
    h.push_back(5);   // pixel aspect of 320 x 200 on a 4:3 screen: 5 wide
    h.push_back(6);   // to 6 high
    put16be(h, 320);  // page width
    put16be(h, 200);  // page height
    return h;
}

Bytes body(const IndexedImage& image, bool packed) {
    // A width of 321 gives a stride of 322. The copy below never touches the extra byte, so it
    // stays 0 from row to row.
    const std::size_t stride = static_cast<std::size_t>(image.width) + (image.width % 2);
    Bytes out;
    Bytes row(stride, 0);
    for (int y = 0; y < image.height; ++y) {
        const auto first = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        std::copy(first, first + image.width, row.begin());
        if (packed) {
            // Packed one row at a time, so no run crosses into the next row.
            const Bytes run = pack_byterun1(row);
            out.insert(out.end(), run.begin(), run.end());
        } else {
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

}  // namespace

Bytes encode_rix(const IndexedImage& image, const Palette& palette) {
    Bytes out;
    put_text(out, "RIX3");
    put16le(out, static_cast<unsigned>(image.width));
    put16le(out, static_cast<unsigned>(image.height));
    out.push_back(0xAF);  // palette type: 256 VGA colours
    out.push_back(0x00);  // storage type: uncompressed, unencrypted
    // Written as the 6-bit values they are, unlike the CMAP of a PBM file.
    for (const Rgb6& c : palette) out.insert(out.end(), {c.red, c.green, c.blue});
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}

Bytes encode_pbm(const IndexedImage& image, const Palette& palette, bool packed) {
    Bytes colours;
    for (const Rgb6& c : palette)
        colours.insert(colours.end(),
                       {pc::dac_to_8bit(c.red), pc::dac_to_8bit(c.green), pc::dac_to_8bit(c.blue)});
    // Collected first because the FORM length precedes its contents. That length counts the "PBM "
    // type and the chunks with their headers and padding, but not the 8 bytes of "FORM" and the
    // length itself.
    Bytes form;
    put_text(form, "PBM ");
    put_chunk(form, "BMHD", bitmap_header(image, packed));
    put_chunk(form, "CMAP", colours);
    put_chunk(form, "BODY", body(image, packed));
    Bytes out;
    put_text(out, "FORM");
    put32be(out, form.size());
    out.insert(out.end(), form.begin(), form.end());
    return out;
}

Bytes encode_picture(PictureFormat format, const IndexedImage& image, const Palette& palette) {
    if (format == PictureFormat::rix) return encode_rix(image, palette);
    return encode_pbm(image, palette, format == PictureFormat::pbm_packed);
}

// Greedy: at each position it takes a run of 2 to 128 equal bytes, or else a literal stretch of 1
// to 128. The row 7 7 7 1 2 becomes 254 7, then 1 1 2. Run codes span 129 to 255 and literal codes
// 0 to 127, so 128 is never produced. An empty row gives no bytes.
Bytes pack_byterun1(std::span<const std::uint8_t> row) {
    Bytes out;
    std::size_t i = 0;
    while (i < row.size()) {
        std::size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch ends where a run of three equal bytes begins.
        std::size_t end = i + 1;
        // A pair inside a stretch stays literal, since breaking off for it saves nothing: 1 2 2 3
        // takes 5 bytes as one stretch but 6 when split in three.
        while (end < row.size() && end - i < 128 &&
               !(end + 2 < row.size() && row[end] == row[end + 1] && row[end] == row[end + 2]))
            ++end;
        out.push_back(static_cast<std::uint8_t>(end - i - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
                   row.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return out;
}

// Empties a file that already exists. A failed open skips the write and ends in the same throw.
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error(path + ": " + std::strerror(errno));
}

}  // namespace padpic
