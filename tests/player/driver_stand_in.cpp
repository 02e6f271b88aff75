// The driver's globals, until the driver itself is part of the build.
#include "driver/driver.h"

std::int16_t song_division = 0;
std::uint16_t graphics_on = 0;
std::uint16_t stop_requested = 0;
