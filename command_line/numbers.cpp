/*
 * Both public functions pass their C parser to one shared check, which returns the number or
 * throws a Refusal worded as the range asks.
 */
#include "command_line/numbers.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

#include "command_line/refusal.h"

namespace command_line {
namespace {

template <class T>
std::string written(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

template <class T>
[[noreturn]] void refuse(const std::string& text, const Range<T>& range) {
    if (range.wording == Wording::kInvalid)
        throw Refusal(std::string("invalid ") + range.what + " '" + text + "'");
    throw Refusal(std::string(range.what) + " must be from " + written(range.low) + " to " +
                  written(range.high) + ", not '" + text + "'");
}

// The number that `parse` (strtol's or strtod's way) reads from the whole of `text`.
template <class T, class Parse>
T checked(std::string_view text, const Range<T>& range, Parse parse) {
    // A string_view need not end in a null character, which strtol and strtod rely on.
    const std::string copy(text);
    char* end = nullptr;
    // The parsers set errno on overflow but never clear it.
    errno = 0;
    const auto value = parse(copy.c_str(), &end);
    // An empty text leaves `end` at the start, and "12x" leaves it at the x. NaN fails both
    // comparisons, so the negated test refuses it.
    if (end == copy.c_str() || *end != '\0' || errno != 0 ||
        !(value >= range.low && value <= range.high))
        refuse(copy, range);
    return static_cast<T>(value);
}

}  // namespace

int whole_number(std::string_view text, const Range<int>& range) {
    return checked(text, range, [](const char* s, char** end) { return std::strtol(s, end, 10); });
}

double decimal_number(std::string_view text, const Range<double>& range) {
    return checked(text, range, [](const char* s, char** end) { return std::strtod(s, end); });
}

}  // namespace command_line
