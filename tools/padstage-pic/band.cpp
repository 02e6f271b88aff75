/*
 * Turns a pad list into checked entries, warns about pads that are badly placed, and writes the
 * layout text. Parsing splits each line into words and checks them one by one; a bad word throws a
 * LineError, which the parser catches and throws again with the source and line number added. The
 * placement check runs on the parsed list together with pad sizes that the caller supplies in the
 * same order.
 */
#include "band.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>
#include <stdexcept>

#include "pads/pads.h"
#include "pc/console.h"
#include "pc/video.h"

namespace padpic {

namespace {

// Carries only the problem's text, as the helpers that throw it don't know the line.
// parse_band_list catches it and adds the place.
class LineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using pc::kScreenHeight;
using pc::kScreenWidth;

// Shown escaped here already: a NUL in the list would end the message where it stands.
std::string quoted(const std::string& text) {
    return "\"" + pc::shown_text(text) + "\"";
}

std::string checked_name(const std::string& name, const char* what) {
    if (name.size() > kLongestName)
        throw LineError(std::string(what) + " name " + quoted(name) + " is longer than " +
                        std::to_string(kLongestName) + " characters");
    if (!is_bare_name(name))
        throw LineError(std::string(what) + " name " + quoted(name) +
                        " is not a bare file name of printable characters");
    return name;
}

// The whole word must be a decimal number. from_chars skips no spaces and takes no plus sign, it
// stops early on a word such as 12x, which the end test catches, and it reports overflow as an
// error.
int checked_number(const std::string& word, const char* what, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < low || value > high)
        throw LineError(std::string(what) + " " + quoted(word) + " is not a number from " +
                        std::to_string(low) + " to " + std::to_string(high));
    return value;
}

PadEntry pad_entry(const std::vector<std::string>& words) {
    if (words.size() != 5) throw LineError("a pad needs five words: NOTE RESTING STRUCK X Y");
    PadEntry pad;
    pad.note = checked_number(words[0], "note", PAD_FIRST_NOTE, PAD_LAST_NOTE);
    pad.resting = checked_name(words[1], "resting picture");
    // layout_text marks the background with a leading ':' and begins a pad's line with its resting
    // name, so such a name would look like a background entry. The name can't be empty here,
    // because checked_name has refused that.
    if (pad.resting.front() == ':')
        throw LineError("a resting picture's name must not begin with ':'");
    pad.struck = checked_name(words[2], "struck picture");
    // The limits are those of a signed 16-bit number.
    pad.x = checked_number(words[3], "x", -32768, 32767);
    pad.y = checked_number(words[4], "y", -32768, 32767);
    return pad;
}

}  // namespace

// Printable means 0x20 to 0x7E, so a space passes here, although a name from a pad list can't hold
// one because the list is split at spaces.
bool is_bare_name(const std::string& name) {
    const auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           std::all_of(name.begin(), name.end(), printable);
}

BandList parse_band_list(std::istream& in, const std::string& source) {
    BandList band;
    band.source = source;
    std::set<int> notes;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A line without '#' is taken whole, since find then returns npos. A '#' inside a word
        // also starts a comment, so names in the list can't contain one.
        std::istringstream words_in(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string word; words_in >> word;) words.push_back(word);
        // Blank and comment lines are skipped but still counted, which keeps the numbers in
        // messages true to the file.
        if (words.empty()) continue;
        try {
            if (words[0] == "background") {
                if (words.size() != 2) throw LineError("background needs one picture name");
                // A later background line replaces an earlier one.
                band.background = checked_name(words[1], "background");
                continue;
            }
            PadEntry pad = pad_entry(words);
            pad.line = number;
            // The set refuses a note it already holds, so each drum note has at most one pad.
            if (!notes.insert(pad.note).second)
                throw LineError("note " + std::to_string(pad.note) + " has a pad already");
            band.pads.push_back(std::move(pad));
        } catch (const LineError& e) {
            throw std::runtime_error(source + (":" + std::to_string(number)) + ": " + e.what());
        }
    }
    // Can only be checked after the last line, because the background may stand anywhere in the
    // list.
    if (band.background.empty())
        throw std::runtime_error(source +
                                 std::string(": names no background (a line: background NAME)"));
    return band;
}

std::vector<std::string> placement_warnings(const BandList& band,
                                            const std::vector<PadSize>& sizes) {
    std::vector<std::string> warnings;
    const auto at = [&](const PadEntry& pad) {
        std::string text = band.source;
        (text += ':') += std::to_string(pad.line);
        (text += ": warning: the pad of note ") += std::to_string(pad.note);
        return text;
    };
    // Entry i of sizes belongs to pad i, and pads beyond the shorter list are not checked.
    for (std::size_t i = 0; i < band.pads.size() && i < sizes.size(); ++i) {
        const PadEntry& pad = band.pads[i];
        const PadSize& size = sizes[i];
        if (size.width == 0) continue;
        // The far edge is exclusive: a pad 40 wide fits at x = 280, ending at 320, but not at 281.
        if (pad.x < 0 || pad.y < 0 || pad.x + size.width > kScreenWidth ||
            pad.y + size.height > kScreenHeight)
            warnings.push_back(at(pad) + " (" + std::to_string(size.width) + " x " +
                               std::to_string(size.height) + " at " + std::to_string(pad.x) + ", " +
                               std::to_string(pad.y) + ") leaves the 320 x 200 screen");
        // Looking only at earlier pads reports each pair once, at the later line. The comparisons
        // are strict, so pads that merely share an edge don't overlap.
        for (std::size_t j = 0; j < i; ++j) {
            const PadEntry& other = band.pads[j];
            if (pad.x < other.x + sizes[j].width && other.x < pad.x + size.width &&
                pad.y < other.y + sizes[j].height && other.y < pad.y + size.height)
                warnings.push_back(at(pad) + " overlaps the pad of note " +
                                   std::to_string(other.note) + " (line " +
                                   std::to_string(other.line) + ")");
        }
    }
    return warnings;
}

std::string layout_text(const BandList& band) {
    std::string text;
    if (!band.background.empty()) text += ":" + band.background + "\n";
    // The note, first in the pad list, comes after both names and the fixed 10 here.
    for (const PadEntry& pad : band.pads)
        text += pad.resting + " " + pad.struck + " 10 " + std::to_string(pad.note) + " " +
                std::to_string(pad.x) + " " + std::to_string(pad.y) + "\n";
    return text;
}

}  // namespace padpic
