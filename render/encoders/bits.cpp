/*
 * Bits are read and written one at a time from the top of each byte, and the Exp-Golomb methods
 * are built on the fixed-width ones. A read past the end still moves the cursor, so a caller can
 * parse a whole header and test ok() once.
 */
#include "render/encoders/bits.h"

namespace render {

std::uint32_t BitReader::bits(int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++at_) {
        const std::size_t byte = at_ / 8;
        const std::uint32_t bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - at_ % 8)) & 1u : 0u;
        value = value << 1 | bit;
    }
    return value;
}

std::uint32_t BitReader::ue() {
    int zeros = 0;
    while (ok() && bits(1) == 0) ++zeros;
    // A longer run would overflow the shift below; moving the cursor past the end makes ok()
    // report it.
    if (zeros > 31) {
        at_ = bytes_.size() * 8 + 1;
        return 0;
    }
    // For 00101 the loop takes two zeros and the 1, then bits(2) gives 1: 4 - 1 + 1 = 4.
    return (std::uint32_t{1} << zeros) - 1 + bits(zeros);
}

std::int32_t BitReader::se() {
    const std::uint32_t k = ue();
    const auto half = static_cast<std::int32_t>((k + 1) / 2);
    // Odd codes are positive: 1, 2, 3, 4 give 1, -1, 2, -2.
    return (k & 1u) != 0 ? half : -half;
}

void BitWriter::bits(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (free_ == 0) {
            bytes_.push_back(0);
            free_ = 8;
        }
        --free_;
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | ((value >> i) & 1u) << free_);
    }
}

void BitWriter::ue(std::uint32_t value) {
    const std::uint64_t code = std::uint64_t{value} + 1;
    int length = 0;
    while ((code >> length) > 1) ++length;
    // For value 4 the code is 5 and length 2: two zeros, then 101.
    bits(0, length);
    bits(static_cast<std::uint32_t>(code), length + 1);
}

void BitWriter::se(std::int32_t value) {
    ue(value > 0 ? 2 * static_cast<std::uint32_t>(value) - 1
                 : 2 * static_cast<std::uint32_t>(-value));
}

void BitWriter::trailing() {
    bits(1, 1);
    // The byte's unused bits are zero already, so the next write just starts a new byte.
    free_ = 0;
}

// The bytes must already reach bit at + n - 1, since nothing is appended here.
void put_bits(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i, ++at) {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (at % 8));
        std::uint8_t& byte = bytes[at / 8];
        byte = ((value >> i) & 1u) != 0 ? byte | mask : byte & static_cast<std::uint8_t>(~mask);
    }
}

}  // namespace render
