// The one escaping of outside text in messages, for the program, the emulated PC and the front
// ends.
#include <cstddef>
#include <string>
#include <string_view>

#include "pc/console.h"

namespace pc {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Calls put(text, length) for each piece of the shown text, byte by byte; stops when it says no.
template <class Put>
void each_piece(std::string_view text, Put put) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            if (!put(&c, 1)) return;
            continue;
        }
        const char escape[4] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
        if (!put(escape, 4)) return;
    }
}

}  // namespace

std::size_t shown_into(std::string_view text, char* out, std::size_t room) {
    if (room == 0) return 0;
    std::size_t n = 0;
    each_piece(text, [&](const char* piece, std::size_t length) {
        if (n + length > room - 1) return false;
        for (std::size_t i = 0; i < length; ++i) out[n++] = piece[i];
        return true;
    });
    out[n] = '\0';
    return n;
}

std::string shown_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    each_piece(text, [&](const char* piece, std::size_t length) {
        out.append(piece, length);
        return true;
    });
    return out;
}

}  // namespace pc
