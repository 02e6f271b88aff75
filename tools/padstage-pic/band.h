// The pad list a band is made from, and the band layout file written from it.
//
// A pad list is text, one entry a line, '#' to the end of a line is a comment:
//   background NAME                  the background picture (320 x 200)
//   NOTE RESTING STRUCK X Y          a pad: drum note, its two pictures, top-left corner
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace padpic {

struct PadEntry {
    int note = 0;
    std::string resting, struck;
    int x = 0, y = 0;
};

struct BandList {
    std::string background;  // empty when the list names none
    std::vector<PadEntry> pads;
};

inline constexpr int kLowestDrumNote = 27;
inline constexpr int kHighestDrumNote = 87;
inline constexpr std::size_t kLongestName = 19;

// Throws std::runtime_error as "SOURCE:LINE: problem" for the first bad entry.
[[nodiscard]] BandList parse_band_list(std::istream& in, const std::string& source);

// The layout file: the background entry, then one pad entry a line, in list order.
[[nodiscard]] std::string layout_text(const BandList& band);

}  // namespace padpic
