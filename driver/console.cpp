/*
 * Turns text into a printable form and formats messages into fixed buffers, which go to standard
 * output or standard error by length rather than by terminator.
 */
#include "driver/console.h"

#include <cstdarg>
#include <cstdio>

#include "pc/console.h"

namespace {

constexpr int kConsoleBufferChars = CONSOLE_TEXT_MAX + 1;
constexpr char kHexDigits[] = "0123456789abcdef";

bool is_printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

}  // namespace

ShownText shown(const char* text) {
    ShownText out{};
    std::size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const std::size_t need = is_printable(c) ? 1 : 4;
        // An escape goes in whole or not at all: with 509 characters stored, byte 0x1B would need
        // 513, so the loop stops there. The limit also keeps one place free for the terminator.
        if (n + need > CONSOLE_TEXT_MAX) break;
        if (need == 1) {
            out.text[n++] = *p;
            continue;
        }
        out.text[n++] = '\\';
        out.text[n++] = 'x';
        out.text[n++] = kHexDigits[c >> 4];
        out.text[n++] = kHexDigits[c & 0xF];
    }
    out.text[n] = '\0';
    return out;
}

void say(const char* format, ...) {
    char text[kConsoleBufferChars + 1];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, kConsoleBufferChars, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf reports the untruncated length, so 600 becomes 511, the index of the terminator,
    // which the newline then replaces.
    const int shown = n < kConsoleBufferChars ? n : kConsoleBufferChars - 1;
    text[shown] = '\n';
    pc::dos_write(pc::kStdout, text, static_cast<std::size_t>(shown) + 1);
}

void complain(const char* format, ...) {
    char text[kConsoleBufferChars];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    const int shown = n < kConsoleBufferChars ? n : kConsoleBufferChars - 1;
    pc::dos_write(pc::kStderr, text, static_cast<std::size_t>(shown));
}
