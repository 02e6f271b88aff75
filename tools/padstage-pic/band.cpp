#include "band.h"

#include <charconv>
#include <set>
#include <sstream>
#include <stdexcept>

namespace padpic {

namespace {

class LineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string checked_name(const std::string& name, const char* what) {
    if (name.size() > kLongestName)
        throw LineError(std::string(what) + " name \"" + name + "\" is longer than " +
                        std::to_string(kLongestName) + " characters");
    return name;
}

int checked_number(const std::string& word, const char* what, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < low || value > high)
        throw LineError(std::string(what) + " \"" + word + "\" is not a number from " +
                        std::to_string(low) + " to " + std::to_string(high));
    return value;
}

PadEntry pad_entry(const std::vector<std::string>& words) {
    if (words.size() != 5) throw LineError("a pad needs five words: NOTE RESTING STRUCK X Y");
    PadEntry pad;
    pad.note = checked_number(words[0], "note", kLowestDrumNote, kHighestDrumNote);
    pad.resting = checked_name(words[1], "resting picture");
    if (pad.resting.front() == ':')
        throw LineError("a resting picture's name must not begin with ':'");
    pad.struck = checked_name(words[2], "struck picture");
    pad.x = checked_number(words[3], "x", -32768, 32767);
    pad.y = checked_number(words[4], "y", -32768, 32767);
    return pad;
}

}  // namespace

BandList parse_band_list(std::istream& in, const std::string& source) {
    BandList band;
    std::set<int> notes;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words_in(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string word; words_in >> word;) words.push_back(word);
        if (words.empty()) continue;
        try {
            if (words[0] == "background") {
                if (words.size() != 2) throw LineError("background needs one picture name");
                band.background = checked_name(words[1], "background");
                continue;
            }
            PadEntry pad = pad_entry(words);
            if (!notes.insert(pad.note).second)
                throw LineError("note " + std::to_string(pad.note) + " has a pad already");
            band.pads.push_back(std::move(pad));
        } catch (const LineError& e) {
            throw std::runtime_error(source + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return band;
}

std::string layout_text(const BandList& band) {
    std::string text;
    if (!band.background.empty()) text += ":" + band.background + "\n";
    for (const PadEntry& pad : band.pads)
        text += pad.resting + " " + pad.struck + " 10 " + std::to_string(pad.note) + " " +
                std::to_string(pad.x) + " " + std::to_string(pad.y) + "\n";
    return text;
}

}  // namespace padpic
