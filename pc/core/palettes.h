// The default DAC contents that the video BIOS loads with each mode.
#pragma once

#include <array>
#include <cstdint>

#include "pc/core/machine.h"

namespace pc::core {

[[nodiscard]] std::array<DacColor, 256> default_palette(std::uint8_t mode);

}  // namespace pc::core
