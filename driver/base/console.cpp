/*
 * Formats messages into fixed stack buffers and hands them to the DOS write call by length. Text
 * past 511 characters is cut off, and a message that fails to format writes nothing.
 */
#include "driver/base/console.h"

#include <cstdarg>
#include <cstdio>

#include "pc/console.h"

namespace {

constexpr int CONSOLE_BUFFER_CHARS = CONSOLE_TEXT_MAX + 1;

}  // namespace

ShownText shown(const char* text) {
    ShownText out{};
    pc::shown_into(text, out.text, sizeof out.text);
    return out;
}

void say(const char* format, ...) {
    char text[CONSOLE_BUFFER_CHARS + 1];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, CONSOLE_BUFFER_CHARS, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, so a 600-character message gives
    // 600 and is clamped to the 511 characters really stored.
    const int shown = n < CONSOLE_BUFFER_CHARS ? n : CONSOLE_BUFFER_CHARS - 1;
    text[shown] = '\n';
    pc::dos_write(pc::kStdout, text, static_cast<std::size_t>(shown) + 1);
}

void complain(const char* format, ...) {
    char text[CONSOLE_BUFFER_CHARS];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    const int shown = n < CONSOLE_BUFFER_CHARS ? n : CONSOLE_BUFFER_CHARS - 1;
    pc::dos_write(pc::kStderr, text, static_cast<std::size_t>(shown));
}
