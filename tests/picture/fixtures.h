// The picture tests' fixtures: the shared file builders (IFF chunks for pictures), streams over
// bytes, the DAC as bytes, and temporary data folders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "pc/core/machine.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace fixtures {

using namespace test_support;
using namespace test_support::iff;

// The 256 DAC registers as red, green, blue bytes.
inline Bytes dac_bytes() {
    Bytes out;
    const pc::DacColor* dac = pc::dac_registers();
    for (int i = 0; i < 256; ++i) out.insert(out.end(), {dac[i].red, dac[i].green, dac[i].blue});
    return out;
}

// The values shifted right, as 8-bit palette values become 6-bit DAC values.
inline Bytes to_6bit(Bytes values) {
    for (auto& v : values) v = std::uint8_t(v >> 2);
    return values;
}

struct StreamCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A read-only stream over the bytes, at their start.
inline Stream stream_of(const Bytes& bytes) {
    Stream s(std::tmpfile());
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), s.get());
    std::rewind(s.get());
    return s;
}

}  // namespace fixtures
