// The bits of a codec's headers, most significant first: fixed-width fields and Exp-Golomb
// codes read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace render {

class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // `n` bits (at most 32); zeros past the end, which ok() then tells.
    std::uint32_t bits(int n);
    std::uint32_t ue();
    std::int32_t se();
    [[nodiscard]] std::size_t position() const { return at_; }  // in bits
    [[nodiscard]] bool ok() const { return at_ <= bytes_.size() * 8; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class BitWriter {
  public:
    void bits(std::uint32_t value, int n);
    void ue(std::uint32_t value);
    void se(std::int32_t value);
    // A stop bit and zeros up to the next byte.
    void trailing();
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    int free_ = 0;  // bits not yet used in the last byte
};

// Writes `n` bits of `value` over those at bit `at` of `bytes`.
void put_bits(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int n);

}  // namespace render
