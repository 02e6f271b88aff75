// What a window on an X display shows, read back as a user's screenshot would.
#pragma once

#include <cstdint>
#include <string>

namespace kit_test {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class WindowPixels {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit WindowPixels(const std::string& display);
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // The colour the window shows for the VGA pixel (x, y): the 320 x 200 picture fills a 4:3
    // area centred in the window.
    [[nodiscard]] Rgb vga_pixel(unsigned long window, int x, int y) const;

  private:
    void* display_;
};

}  // namespace kit_test
