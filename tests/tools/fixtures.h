// Images and temporary folders for the picture tool's tests.
#pragma once

#include <filesystem>
#include <string>

#include "image.h"
#include "tests/support/temp_dir.h"

namespace fixtures {

using test_support::TempDir;

// Opaque pixels whose colour is a function of the position, with long runs and busy stretches.
[[nodiscard]] padpic::RgbaImage pattern(int width, int height, int colours);
[[nodiscard]] const std::uint8_t* pixel(const padpic::RgbaImage& image, int x, int y);

}  // namespace fixtures

namespace fixtures {

// Writes a true-colour PNG with its transparency; throws std::runtime_error when it cannot.
void write_rgba_png(const std::string& path, const padpic::RgbaImage& image);

}  // namespace fixtures
