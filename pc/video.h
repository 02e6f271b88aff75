// The VGA: BIOS video service (interrupt 10h) and the frame buffer at segment A000h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr std::uint8_t kModeText80x25 = 0x03;
inline constexpr std::uint8_t kMode320x200x256 = 0x13;
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kScreenBytes = std::size_t{kScreenWidth} * kScreenHeight;
inline constexpr std::uint32_t kVideoWindowBytes = 65536;
// The VGA's refresh in mode 13h: its 25.175 MHz dot clock over 800 x 449 dots a frame (70.086 Hz).
inline constexpr std::uint64_t kVgaDotClockHz = 25'175'000;
inline constexpr std::uint64_t kVgaDotsPerFrame = 800 * 449;

// Function 00h: sets the mode, clears video memory and loads the mode's default palette.
void bios_set_video_mode(std::uint8_t mode);

// AX = 1010h: sets one DAC register; red, green and blue are 6-bit values.
void bios_set_dac_register(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue);

// The 64 KiB video window at A000h:0000. Offsets are meant to wrap modulo 65536 inside it; the
// first 64000 bytes are the visible 320 x 200 screen.
[[nodiscard]] std::uint8_t* video_window();

}  // namespace pc
