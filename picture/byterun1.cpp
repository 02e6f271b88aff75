#include "picture/byterun1.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int LITERAL_MAX = 128;
constexpr int NO_OPERATION = 128;

// The picture's rows as the unpacked bytes fill them.
struct Rows {
    Picture* dest;
    std::size_t size;
    std::size_t stored;
    std::uint16_t width;
    bool odd;              // every unpacked row then carries one pad byte after its pixels
    std::uint16_t column;  // position in the current unpacked row (odd widths only)
};

// Emits n unpacked bytes: the bytes at src, or n copies of value when src is null.
void emit(Rows& rows, const std::uint8_t* src, std::uint8_t value, std::size_t n) {
    while (n > 0) {
        std::size_t span = n;
        if (rows.odd) {
            if (rows.column == rows.width) {
                rows.column = 0;
                --n;
                if (src != nullptr) ++src;
                continue;
            }
            span = std::min<std::size_t>(n, rows.width - rows.column);
            rows.column = static_cast<std::uint16_t>(rows.column + span);
        }
        const std::size_t kept = std::min(span, rows.size - rows.stored);
        if (src != nullptr) {
            std::memcpy(rows.dest + rows.stored, src, kept);
            src += span;
        } else {
            std::memset(rows.dest + rows.stored, value, kept);
        }
        rows.stored += kept;
        n -= span;
    }
}

}  // namespace

void pic_unpack_byterun1(Picture* dest, std::uint16_t size, std::FILE* file, std::uint32_t length,
                         std::uint16_t width) {
    Rows rows{dest, size, 0, width, (width & 1) != 0, 0};
    std::uint8_t literal[LITERAL_MAX];
    std::uint32_t left = length;
    while (left > 0) {
        const int control = std::fgetc(file);
        if (control == EOF) return;
        --left;
        if (control < NO_OPERATION) {
            const std::size_t wanted = std::min<std::uint32_t>(control + 1, left);
            const std::size_t got = std::fread(literal, 1, wanted, file);
            emit(rows, literal, 0, got);
            left -= static_cast<std::uint32_t>(got);
            if (got < wanted) return;
        } else if (control > NO_OPERATION) {
            const int value = left > 0 ? std::fgetc(file) : EOF;
            if (value == EOF) return;
            --left;
            emit(rows, nullptr, static_cast<std::uint8_t>(value), 257 - control);
        }
    }
}
