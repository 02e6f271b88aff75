// Video modes and the background picture.
#pragma once

#include <cstdint>

void set_video_mode(int mode);
std::uint8_t* screen_pointer();
void show_background();
