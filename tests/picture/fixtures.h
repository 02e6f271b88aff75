// Picture files built byte by byte, temporary data directories and the PADSTAGE variable.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/machine.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline Bytes be16(std::uint16_t v) {
    return {std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline Bytes le16(std::uint16_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8)};
}

// 256 colours whose red, green and blue are index, index + 1 and index + 2 times `step`.
inline Bytes palette(std::uint8_t step, std::uint8_t limit = 255) {
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) p.push_back(std::uint8_t(((i + c) * step) % (limit + 1)));
    }
    return p;
}

inline Bytes rix3(std::uint16_t width, std::uint16_t height, const Bytes& pal,
                  const Bytes& pixels) {
    return text("RIX3") + le16(width) + le16(height) + Bytes{0xAF, 0x00} + pal + pixels;
}

// A chunk with the given length field, followed by a pad byte when the data is odd.
inline Bytes chunk_with_length(std::string_view id, std::uint32_t length, const Bytes& data) {
    Bytes c = text(id) + be32(length) + data;
    if (data.size() % 2 == 1) c.push_back(0);
    return c;
}

inline Bytes chunk(std::string_view id, const Bytes& data) {
    return chunk_with_length(id, std::uint32_t(data.size()), data);
}

inline Bytes bmhd(std::uint16_t width, std::uint16_t height, std::uint8_t compression) {
    Bytes d = be16(width) + be16(height) + Bytes(6, 0) + Bytes{compression} + Bytes(9, 0);
    return chunk("BMHD", d);
}

inline Bytes form(std::string_view type, const Bytes& chunks) {
    return text("FORM") + be32(std::uint32_t(4 + chunks.size())) + text(type) + chunks;
}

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

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "padstage-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary directory");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

  private:
    std::filesystem::path path_;
};

// Sets or unsets PADSTAGE for the object's lifetime.
class ScopedDataDir {
  public:
    explicit ScopedDataDir(std::optional<std::string> value) {
        if (const char* old = std::getenv("PADSTAGE")) old_ = old;
        if (value) {
            ::setenv("PADSTAGE", value->c_str(), 1);
        } else {
            ::unsetenv("PADSTAGE");
        }
    }
    ~ScopedDataDir() {
        if (old_) {
            ::setenv("PADSTAGE", old_->c_str(), 1);
        } else {
            ::unsetenv("PADSTAGE");
        }
    }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

  private:
    std::optional<std::string> old_;
};

}  // namespace fixtures
