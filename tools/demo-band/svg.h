// A small SVG writer for the demo band's drawings.
#pragma once

#include <string>

namespace band {

struct Rect {
    int x, y, w, h;
    [[nodiscard]] double cx() const { return x + w / 2.0; }
    [[nodiscard]] double cy() const { return y + h / 2.0; }
    [[nodiscard]] bool overlaps(const Rect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// printf into a std::string.
[[nodiscard]] std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Drawing commands collected for one file.
class Svg {
  public:
    void raw(const std::string& text) { body_ += text; }
    void ellipse(double cx, double cy, double rx, double ry, const std::string& style);
    void circle(double cx, double cy, double r, const std::string& style);
    void rect(double x, double y, double w, double h, const std::string& style);
    void line(double x1, double y1, double x2, double y2, const std::string& style);
    void path(const std::string& d, const std::string& style);
    void begin_group(const std::string& attributes) { body_ += "<g " + attributes + ">\n"; }
    void end_group() { body_ += "</g>\n"; }
    // The whole document: `view` of the scene at one pixel a unit, transparent where undrawn.
    [[nodiscard]] std::string document(const Rect& view) const;

  private:
    std::string body_;
};

}  // namespace band
