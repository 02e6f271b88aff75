// The demo band's colours: gradients every drawing may use, by id.
#pragma once

#include <string>

namespace band {

// The <defs> element that every file of the band carries.
[[nodiscard]] std::string paint_definitions();

// Fill and stroke attributes; `fill` takes a colour or a gradient id written as "url(#id)".
[[nodiscard]] std::string fill(const std::string& paint);
[[nodiscard]] std::string stroke(const std::string& paint, double width);
[[nodiscard]] std::string fill_stroke(const std::string& paint, const std::string& line,
                                      double width);

}  // namespace band
