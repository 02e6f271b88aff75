// Conventional memory of the emulated PC: 1 MiB addressed as segment:offset.
#pragma once

#include <cstdint>

namespace pc {

struct FarPtr {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    [[nodiscard]] constexpr bool is_null() const { return segment == 0 && offset == 0; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

inline constexpr std::uint32_t kConventionalBytes = 1u << 20;

// Linear address of a far pointer, wrapped to 20 bits as on an 8086.
[[nodiscard]] constexpr std::uint32_t linear(FarPtr p) {
    return ((std::uint32_t{p.segment} << 4) + p.offset) & (kConventionalBytes - 1);
}

// The byte at a far address; the 64 KiB above it are addressable too (no wrap inside a call).
[[nodiscard]] std::uint8_t* at(FarPtr p);

}  // namespace pc
