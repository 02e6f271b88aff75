// Video modes and the background picture.
#pragma once

#include <cstdint>

#include "picture/picture.h"

void set_video_mode(int mode);
std::uint8_t* screen_pointer();
void show_background();
// Shows on standard error why a picture was not read whole; nothing for PIC_OK.
void complain_picture(PicStatus status);
