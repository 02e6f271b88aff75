/*
 * Builds an SVG document as text: each shape call appends one element to body_, and document()
 * puts the header and the paint definitions in front. Elements are painted in call order. Styles
 * are inserted as they are, so they must be ready-made attributes.
 */
#include "svg.h"

#include <cstdarg>
#include <cstdio>

#include "paint.h"

namespace band {

std::string fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result holds at most 1023 characters; vsnprintf cuts what is longer.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void Svg::ellipse(double cx, double cy, double rx, double ry, const std::string& style) {
    body_ += fmt("<ellipse cx='%.2f' cy='%.2f' rx='%.2f' ry='%.2f' %s/>\n", cx, cy, rx, ry,
                 style.c_str());
}

void Svg::circle(double cx, double cy, double r, const std::string& style) {
    body_ += fmt("<circle cx='%.2f' cy='%.2f' r='%.2f' %s/>\n", cx, cy, r, style.c_str());
}

void Svg::rect(double x, double y, double w, double h, const std::string& style) {
    body_ +=
        fmt("<rect x='%.2f' y='%.2f' width='%.2f' height='%.2f' %s/>\n", x, y, w, h, style.c_str());
}

void Svg::line(double x1, double y1, double x2, double y2, const std::string& style) {
    body_ +=
        fmt("<line x1='%.2f' y1='%.2f' x2='%.2f' y2='%.2f' %s/>\n", x1, y1, x2, y2, style.c_str());
}

void Svg::path(const std::string& d, const std::string& style) {
    // Joined without fmt, so the length of a path is not bound by its buffer.
    body_ += "<path d='" + d + "' " + style + "/>\n";
}

std::string Svg::document(const Rect& view) const {
    // Only the header passes through fmt; body_ is added outside its buffer. A view of {10, 20,
    // 30, 40} gives a 30 x 40 image with the viewBox '10 20 30 40'.
    return fmt("<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' "
               "viewBox='%d %d %d %d'>\n",
               view.w, view.h, view.x, view.y, view.w, view.h) +
           paint_definitions() + body_ + "</svg>\n";
}

}  // namespace band
