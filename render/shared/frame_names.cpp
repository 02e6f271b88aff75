/*
 * Splits a pattern into the text before its number, the number's format and the text after it,
 * then builds names from these or checks a name against them. find_place() parses for the three
 * public functions, and unescaped() turns %% into % in the outer parts. For 100%%_%03d.png the
 * place runs from offset 6 up to 10, and number 7 gives 100%_007.png.
 */
#include "render/shared/frame_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace render {
namespace {

struct Place {
    std::size_t start = std::string::npos, end = 0;  // the %...d
    int width = 0;
    bool zeros = false;
};

// Where the number goes; false when the pattern is not one a frame sequence can have.
bool find_place(const std::string& pattern, Place& place) {
    int places = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Both signs are stepped over, so that the second cannot start a place: %%d is a percent
        // sign and a plain d.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        place.zeros = j < pattern.size() && pattern[j] == '0';
        if (place.zeros) ++j;
        place.width = 0;
        // The bound stops the width at 999 at the latest, before an int could overflow; above 20
        // it is refused.
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) &&
               place.width < 100)
            place.width = place.width * 10 + (pattern[j++] - '0');
        if (j >= pattern.size() || pattern[j] != 'd' || place.width > 20) return false;
        place.start = i;
        place.end = j + 1;
        ++places;
        i = j;
    }
    return places == 1;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

}  // namespace

bool valid_sequence_pattern(const std::string& pattern) {
    Place place;
    return find_place(pattern, place);
}

std::string sequence_name(const std::string& pattern, std::uint64_t n) {
    Place place;
    // The result is not looked at: the pattern must be one that valid_sequence_pattern() accepts.
    find_place(pattern, place);
    std::string number = std::to_string(n);
    // The width is a minimum: %02d gives 07, but also 123.
    if (number.size() < static_cast<std::size_t>(place.width))
        number.insert(0, static_cast<std::size_t>(place.width) - number.size(),
                      place.zeros ? '0' : ' ');
    return unescaped(pattern.substr(0, place.start)) + number +
           unescaped(pattern.substr(place.end));
}

bool is_sequence_name(const std::string& pattern, const std::string& name) {
    Place place;
    if (!find_place(pattern, place)) return false;
    const std::string before = unescaped(pattern.substr(0, place.start));
    const std::string after = unescaped(pattern.substr(place.end));
    // The length test leaves the number at least one character and keeps the two ends from
    // overlapping in the name.
    if (name.size() <= before.size() + after.size() || !name.starts_with(before) ||
        !name.ends_with(after))
        return false;
    const std::string number =
        name.substr(before.size(), name.size() - before.size() - after.size());
    const std::size_t digits = number.find_first_not_of(' ');
    if (digits == std::string::npos || number.size() - digits > 20 ||
        number.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long n = std::strtoull(number.c_str() + digits, nullptr, 10);
    // Making the name again settles the padding: for %05d, 12 parses as a number, but only 00012
    // matches.
    return errno == 0 && sequence_name(pattern, n) == name;
}

}  // namespace render
