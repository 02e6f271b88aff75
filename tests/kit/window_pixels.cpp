/*
 * Opens its own connection to an X server and reads single pixels from a window. Each query asks
 * for the window's current size and derives the picture's scale and margins from it, so a resize
 * between two calls needs no bookkeeping. A query that fails gives the default Rgb, the same value
 * as a black pixel.
 */
#include "window_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

namespace kit_test {
namespace {

Display* as_display(void* d) {
    return static_cast<Display*>(d);
}

}  // namespace

WindowPixels::WindowPixels(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
}

WindowPixels::~WindowPixels() {
    XCloseDisplay(as_display(display_));
}

Rgb WindowPixels::vga_pixel(unsigned long window, int x, int y) const {
    Display* d = as_display(display_);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0) return {};
    // Whole-number scale, at least 1: a 1000 x 700 window gives min(3, 2) = 2, with margins left =
    // 180 and top = 110.
    const int scale = std::max(1, std::min(attributes.width / 320, attributes.height / 240));
    const int left = (attributes.width - 320 * scale) / 2;
    const int top = (attributes.height - 240 * scale) / 2;
    // The middle of the VGA pixel, which is `scale` wide and 1.2 `scale` high.
    const int wx = left + x * scale + scale / 2;
    // Whole-number form of 1.2 * y * scale + 0.6 * scale: row 10 at scale 2 gives 252 / 10 = 25.
    const int wy = top + (y * 12 * scale + 6 * scale) / 10;
    XImage* image = XGetImage(d, window, wx, wy, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<std::uint8_t>(pixel >> 16 & 0xFF),
            static_cast<std::uint8_t>(pixel >> 8 & 0xFF), static_cast<std::uint8_t>(pixel & 0xFF)};
}

}  // namespace kit_test
