/*
 * Builds test input as plain byte vectors, joining small pieces with `operator+` and putting
 * length fields in front of them. The number and text helpers feed the chunk builders, and those
 * feed the whole songs and pictures. Track chunks and delta times come from the global `::smf`
 * functions, while the MIDI header, IFF and RIX3 bytes are laid out here by hand.
 */
#include "tests/support/bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "smf/smf.h"

namespace test_support {

// `a` is the function's own copy and is moved out, so a chain of sums grows one buffer; `track =
// track + x` still copies the whole track each time.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Bytes be32(std::uint32_t v) {
    return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v));
}

Bytes le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace smf {

Bytes header(std::uint16_t format, std::uint16_t track_count, std::uint16_t division,
             std::uint32_t length) {
    return text("MThd") + be32(length) + be16(format) + be16(track_count) + be16(division);
}

Bytes chunk(std::string_view id, const Bytes& contents) {
    // The leading `::` is needed: plain `smf::chunk` would find this namespace first and the
    // function would call itself.
    return ::smf::chunk(id, contents);
}

Bytes varlen(std::uint32_t value) {
    return ::smf::number(value);
}

Bytes song(std::uint16_t division, const std::vector<Bytes>& tracks) {
    return ::smf::file(1, division, tracks);
}

namespace {

const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

}  // namespace

Bytes drum_roll(std::uint32_t gap) {
    Bytes track;
    // Each note takes twice `gap` ticks, so the 61 notes at a gap of 48 last 5,856 ticks.
    for (std::uint8_t note = 27; note <= 87; ++note)
        track = track + varlen(gap) + Bytes{0x99, note, 100} + varlen(gap) + Bytes{0x89, note, 0};
    return song(96, {track + kEndOfTrack});
}

Bytes burst(std::uint32_t pairs) {
    Bytes track;
    // A pair is 8 bytes, appended in place because `operator+` would copy the whole track for
    // every pair.
    track.reserve(8 * std::size_t{pairs} + 12);
    for (std::uint32_t i = 0; i < pairs; ++i)
        track.insert(track.end(), {0x00, 0x99, 36, 100, 0x00, 0x89, 36, 0});
    return song(96, {track + Bytes{0x60, 0x99, 38, 100, 0x00, 0x89, 38, 0} + kEndOfTrack});
}

Bytes scale() {
    Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500,000 us a quarter note
    for (const std::uint8_t note : {60, 62, 64, 65, 67, 69, 71, 72})
        track = track + Bytes{0x00, 0x90, note, 80} + varlen(96) + Bytes{0x80, note, 0};
    return song(96, {track + kEndOfTrack});
}

}  // namespace smf

namespace iff {

Bytes chunk_with_length(std::string_view id, std::uint32_t length, const Bytes& data) {
    Bytes c = text(id) + be32(length) + data;
    // The pad byte is not counted in `length`: 3 data bytes with a length of 3 make 4 + 4 + 3 + 1
    // = 12 bytes.
    if (data.size() % 2 == 1) c.push_back(0);
    return c;
}

Bytes chunk(std::string_view id, const Bytes& data) {
    return chunk_with_length(id, static_cast<std::uint32_t>(data.size()), data);
}

Bytes bmhd(std::uint16_t width, std::uint16_t height, std::uint8_t compression) {
    const Bytes position = be32(0);
    const Bytes planes_masking_compression_pad = {8, 0, compression, 0};
    const Bytes transparent = be16(0);
    const Bytes aspect = {1, 1};
    // The fields add up to 20 bytes: 4 for the size, 4 + 4 + 2 + 2 for the constants above, 4 for
    // the page.
    return chunk("BMHD", be16(width) + be16(height) + position + planes_masking_compression_pad +
                             transparent + aspect + be16(width) + be16(height));
}

Bytes form(std::string_view type, const Bytes& chunks) {
    // The length takes in the 4-byte type as well as the chunks, so a lone 28-byte BMHD chunk
    // gives 32.
    return text("FORM") + be32(static_cast<std::uint32_t>(4 + chunks.size())) + text(type) + chunks;
}

}  // namespace iff

Bytes palette(std::uint8_t step, std::uint8_t limit) {
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        // The sum is done in int, so a limit of 255 divides by 256 and not by 0. With step 1 and
        // limit 63, entry 63 is 63, 0, 1.
        for (int c = 0; c < 3; ++c)
            p.push_back(static_cast<std::uint8_t>(((i + c) * step) % (limit + 1)));
    }
    return p;
}

Bytes rix3(std::uint16_t width, std::uint16_t height, const Bytes& palette, const Bytes& pixels) {
    return text("RIX3") + le16(width) + le16(height) + Bytes{0xAF, 0x00} + palette + pixels;
}

}  // namespace test_support
