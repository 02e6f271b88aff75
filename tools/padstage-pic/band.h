// The pad list a band is made from, and the band layout file written from it.
//
// A pad list is text, one entry a line, '#' to the end of a line is a comment:
//   background NAME                  the background picture (320 x 200)
//   NOTE RESTING STRUCK X Y          a pad: drum note, its two pictures, top-left corner
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "driver/base/state.h"

namespace padpic {

struct PadEntry {
    int note = 0;
    std::string resting, struck;
    int x = 0, y = 0;
    int line = 0;  // in the list
};

struct BandList {
    std::string source;  // the list's name, for messages
    std::string background;
    std::vector<PadEntry> pads;
};

inline constexpr std::size_t kLongestName = NAME_MAX_CHARS;

// Throws std::runtime_error as "SOURCE:LINE: problem" for the first bad entry, and for a list
// without a background. Picture names must be bare file names of printable characters.
[[nodiscard]] BandList parse_band_list(std::istream& in, const std::string& source);

// True for a name that stays in the folder it is written to: no directory part, not "." or
// "..", printable ASCII only.
[[nodiscard]] bool is_bare_name(const std::string& name);

// "SOURCE:LINE: warning: ..." for every pad, of the size given for it (in list order), that
// leaves the 320 x 200 screen or overlaps an earlier one. A pad of unknown size (0 x 0) is left
// out.
struct PadSize {
    int width = 0, height = 0;
};
[[nodiscard]] std::vector<std::string> placement_warnings(const BandList& band,
                                                          const std::vector<PadSize>& sizes);

// The layout file: the background entry, then one pad entry a line, in list order.
[[nodiscard]] std::string layout_text(const BandList& band);

}  // namespace padpic
