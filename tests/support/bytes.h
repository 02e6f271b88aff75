// Files built byte by byte for tests, benchmarks and the fuzz harness: numbers, Standard MIDI
// File chunks, IFF chunks and RIX3 pictures; and whole files written and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] Bytes operator+(Bytes a, const Bytes& b);
[[nodiscard]] Bytes text(std::string_view s);
[[nodiscard]] Bytes be16(std::uint16_t v);
[[nodiscard]] Bytes be32(std::uint32_t v);
[[nodiscard]] Bytes le16(std::uint16_t v);

// Throws std::runtime_error when the file cannot be written.
void write_file(const std::filesystem::path& path, const Bytes& bytes);
// Empty when the file cannot be read.
[[nodiscard]] Bytes read_file(const std::filesystem::path& path);

namespace smf {

// A header chunk; `length` is the length field (6 for a well-formed one).
[[nodiscard]] Bytes header(std::uint16_t format, std::uint16_t track_count, std::uint16_t division,
                           std::uint32_t length = 6);
// Any chunk: its id, the length of the contents, the contents.
[[nodiscard]] Bytes chunk(std::string_view id, const Bytes& contents);
// A variable-length quantity, as delta times are written.
[[nodiscard]] Bytes varlen(std::uint32_t value);

// A whole song of format 1: the header and one track chunk for each body.
[[nodiscard]] Bytes song(std::uint16_t division, const std::vector<Bytes>& tracks);
// Every drum note from 27 to 87 in turn on channel 10: a rest of `gap` ticks, then the note for
// `gap` ticks, at division 96 and without a tempo, so that a tick lasts 4.8 ms: with the default
// gap a hit every 0.46 s, 28 s in all.
[[nodiscard]] Bytes drum_roll(std::uint32_t gap = 48);
// A burst: `pairs` drum note pairs (note 36, on then off) all at the song's first moment, then
// one more hit a beat later, at division 96; each pair is six calls into the MIDI driver.
[[nodiscard]] Bytes burst(std::uint32_t pairs);
// A C major scale on channel 1 at 120 beats a minute (division 96), a quarter note each.
[[nodiscard]] Bytes scale();

}  // namespace smf

namespace iff {

// A chunk with the given length field, followed by a pad byte when the data is odd.
[[nodiscard]] Bytes chunk_with_length(std::string_view id, std::uint32_t length, const Bytes& data);
[[nodiscard]] Bytes chunk(std::string_view id, const Bytes& data);
// A bitmap header of eight planes and square pixels, for a page of the picture's size.
[[nodiscard]] Bytes bmhd(std::uint16_t width, std::uint16_t height, std::uint8_t compression);
[[nodiscard]] Bytes form(std::string_view type, const Bytes& chunks);

}  // namespace iff

// 256 colours whose red, green and blue are index, index + 1 and index + 2 times `step`, modulo
// limit + 1.
[[nodiscard]] Bytes palette(std::uint8_t step, std::uint8_t limit = 255);
// A RIX3 picture with a 256-colour palette (768 bytes) and the pixels as stored.
[[nodiscard]] Bytes rix3(std::uint16_t width, std::uint16_t height, const Bytes& palette,
                         const Bytes& pixels);

}  // namespace test_support
