// Video modes and the background picture.
#pragma once

#include <cstdint>

inline constexpr int NAME_MAX_CHARS = 19;

extern char background_name[NAME_MAX_CHARS + 1];

void set_video_mode(int mode);
std::uint8_t* screen_pointer();
void show_background();
