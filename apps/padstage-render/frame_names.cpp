/*
 * Makes the file names of numbered frames from a pattern with one %d, %5d or %05d in it.
 * find_place() does the parsing for both public functions; sequence_name() ignores its verdict, so
 * a pattern has to pass valid_sequence_pattern() first.
 */
#include "apps/padstage-render/frame_names.h"

#include <cctype>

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
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        place.zeros = j < pattern.size() && pattern[j] == '0';
        if (place.zeros) ++j;
        place.width = 0;
        // Reading stops once the width reaches 100, so a long run of digits cannot overflow the
        // int; widths over 20 are refused just below.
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

// Undoes the doubling that lets a name hold a plain percent sign: "50%%" becomes "50%".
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
    find_place(pattern, place);
    // The width is a minimum: with %05d, 42 becomes 00042 and 123456 keeps its six digits.
    std::string number = std::to_string(n);
    if (number.size() < static_cast<std::size_t>(place.width))
        number.insert(0, static_cast<std::size_t>(place.width) - number.size(),
                      place.zeros ? '0' : ' ');
    return unescaped(pattern.substr(0, place.start)) + number +
           unescaped(pattern.substr(place.end));
}

}  // namespace render
