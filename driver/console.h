// Console formatting for the program's messages.
#pragma once

// printf-style text into a 512-character buffer, written to standard output with a newline.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style text written to standard error as it stands (no newline added).
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
