// The names of a frame sequence's files, made from a pattern such as frames/%05d.png.
#pragma once

#include <cstdint>
#include <string>

namespace render {

// True when the pattern holds exactly one number's place, %d with an optional 0 and width
// (%05d), and otherwise only %% for a percent sign.
[[nodiscard]] bool valid_sequence_pattern(const std::string& pattern);
// The pattern with N in the number's place.
[[nodiscard]] std::string sequence_name(const std::string& pattern, std::uint64_t n);
// True when `name` is one of the names the pattern makes.
[[nodiscard]] bool is_sequence_name(const std::string& pattern, const std::string& name);

}  // namespace render
