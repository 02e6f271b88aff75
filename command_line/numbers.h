// Numbers typed as option values, each checked against its range.
#pragma once

#include <string_view>

namespace command_line {

// How a value that is not a number of its range is refused.
enum class Wording {
    kInvalid,  // invalid WHAT 'TEXT'
    kRange,    // WHAT must be from LOW to HIGH, not 'TEXT'
};

// What a number is called in a refusal, and the range it must lie in (both ends included).
template <class T>
struct Range {
    const char* what;
    T low, high;
    Wording wording = Wording::kInvalid;
};

// A whole number in decimal within the range; anything else throws a Refusal.
[[nodiscard]] int whole_number(std::string_view text, const Range<int>& range);
// A decimal number ("2", "0.5", "1e3") within the range; anything else, infinities and NaN
// included, throws a Refusal.
[[nodiscard]] double decimal_number(std::string_view text, const Range<double>& range);

}  // namespace command_line
