/*
 * Builds a file from the inside out: events become track chunks, which are appended after the
 * header chunk. The put functions add to what the buffer already holds, while the others return
 * new bytes. read_number undoes put_number for values of up to four bytes.
 */
#include "smf/smf.h"

namespace smf {
namespace {

constexpr int kNumberBytesMax = 4;

}  // namespace

void put_number(Bytes& out, std::uint32_t value) {
    // 32 bits need five groups of seven. They are filled from the low end and written in reverse:
    // 200 gives 48, 01 and goes out as 81 48.
    std::uint8_t groups[5];
    int count = 0;
    // Runs at least once, so 0 still gives one byte.
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(groups[--count] | 0x80);
    out.push_back(groups[0]);
}

Bytes number(std::uint32_t value) {
    Bytes out;
    put_number(out, value);
    return out;
}

// On failure `at` stays past the bytes already read.
std::optional<std::uint32_t> read_number(std::span<const std::uint8_t> bytes, std::size_t& at) {
    std::uint32_t value = 0;
    for (int i = 0; i < kNumberBytesMax && at < bytes.size(); ++i) {
        const std::uint8_t b = bytes[at++];
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return value;
    }
    return std::nullopt;
}

void put_be(Bytes& out, std::uint32_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

Bytes chunk(std::string_view id, std::span<const std::uint8_t> contents) {
    Bytes out(id.begin(), id.end());
    put_be(out, static_cast<std::uint32_t>(contents.size()), 4);
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes file(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes header;
    put_be(header, static_cast<std::uint32_t>(format), 2);
    put_be(header, static_cast<std::uint32_t>(tracks.size()), 2);
    // A negative division keeps its low 16 bits: -1 becomes FF FF.
    put_be(header, static_cast<std::uint32_t>(division), 2);
    Bytes out = chunk("MThd", header);
    for (const Bytes& track : tracks) {
        const Bytes c = chunk("MTrk", track);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

}  // namespace smf
