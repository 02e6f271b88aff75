// Console formatting for the program's messages.
#pragma once

// printf-style text into a 512-character buffer, written to standard output with a newline.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style text written to standard error as it stands (no newline added).
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr int CONSOLE_TEXT_MAX = 511;

// Text from a file or the command line as a message may show it: every byte outside printable
// ASCII (control bytes, DEL, bytes above 127) written as \xHH, so no name can drive the terminal.
struct ShownText {
    char text[CONSOLE_TEXT_MAX + 1];
};
ShownText shown(const char* text);
