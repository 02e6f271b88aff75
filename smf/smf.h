// Standard MIDI File bytes: variable-length numbers, big-endian fields, chunks and whole files.
// For the tools, the kit, the resident MIDI driver and the tests; the program keeps its own
// reader, which is itself under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace smf {

using Bytes = std::vector<std::uint8_t>;

// A variable-length number: seven bits a byte, the most significant first, each byte but the
// last with its top bit set. Readers take at most four bytes, up to kLargestNumber; a larger
// value takes five.
inline constexpr std::uint32_t kLargestNumber = 0x0FFFFFFF;
void put_number(Bytes& out, std::uint32_t value);
[[nodiscard]] Bytes number(std::uint32_t value);
// The number of at most four bytes at `at`, which moves past it; nothing when the bytes end
// first or the number runs on past four bytes.
[[nodiscard]] std::optional<std::uint32_t> read_number(std::span<const std::uint8_t> bytes,
                                                       std::size_t& at);

// `value` in `count` bytes, the most significant first.
void put_be(Bytes& out, std::uint32_t value, int count);

// A chunk: its four-character id, the length of its contents, the contents.
[[nodiscard]] Bytes chunk(std::string_view id, std::span<const std::uint8_t> contents);
// A whole file: the header (format, track count, division) and one track chunk for each of
// `tracks`, each its events as they stand, end of track included.
[[nodiscard]] Bytes file(int format, int division, const std::vector<Bytes>& tracks);

}  // namespace smf
