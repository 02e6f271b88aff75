#include "pads/layout.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/base/console.h"
#include "driver/base/state.h"
#include "pads/pads.h"
#include "pc/files.h"
#include "picture/picture.h"
#include "picture/screen.h"

namespace {

constexpr int LAYOUT_DRUM_CHANNEL = DRUM_CHANNEL + 1;  // channels are written 1-based
constexpr int PAD_NUMBERS = 4;                         // channel, note, x, y

struct Word {
    char text[NAME_MAX_CHARS + 1];  // the first characters of the word
    std::size_t length;             // the whole word's length, which may be longer
};

// The layout's words in file order; a word handed back is the next one read.
struct WordReader {
    std::FILE* file;
    Word held;
    bool holding;
    const LayoutEntries* entries;
};

// White space, and every other control byte: a binary file falls apart into short words.
bool is_blank(int c) {
    return (c >= 0 && c < 0x20) || c == 0x7F || c == ' ';
}

bool more_entries(const WordReader& r) {
    return r.holding || (!std::feof(r.file) && !std::ferror(r.file));
}

// The next word; false when the file holds no more.
bool next_word(WordReader& r, Word& word) {
    if (r.holding) {
        r.holding = false;
        word = r.held;
        return true;
    }
    int c = std::fgetc(r.file);
    while (c != EOF && is_blank(c)) c = std::fgetc(r.file);
    if (c == EOF) return false;
    word.length = 0;
    for (; c != EOF && !is_blank(c); c = std::fgetc(r.file)) {
        if (word.length < NAME_MAX_CHARS) word.text[word.length] = static_cast<char>(c);
        ++word.length;
    }
    word.text[word.length < NAME_MAX_CHARS ? word.length : NAME_MAX_CHARS] = '\0';
    return true;
}

void hand_back(WordReader& r, const Word& word) {
    r.held = word;
    r.holding = true;
}

// True, with a message, for a word longer than a name can hold.
bool refuse_long(const WordReader& r, const Word& word) {
    if (word.length <= NAME_MAX_CHARS) return false;
    if (r.entries->report)
        complain("%s...: word longer than %d characters, entry skipped\n", shown(word.text).text,
                 NAME_MAX_CHARS);
    return true;
}

// A whole word of decimal digits with an optional sign, within a signed 16-bit value.
bool to_number(const Word& word, int& value) {
    const char* p = word.text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0' || word.length > NAME_MAX_CHARS) return false;
    long magnitude = 0;
    for (; *p != '\0'; ++p) {
        if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return false;
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > -long{INT16_MIN}) return false;
    }
    const long signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT16_MAX) return false;
    value = static_cast<int>(signed_value);
    return true;
}

// The rest of a pad entry after its first word. A word that is not a number ends the entry and
// begins the next one.
void read_pad_entry(WordReader& r, const Word& first) {
    const bool report = r.entries->report;
    Word second;
    if (!next_word(r, second)) return;
    int numbers[PAD_NUMBERS];
    for (int& number : numbers) {
        Word word;
        if (!next_word(r, word)) {
            if (report)
                complain("%s: pad entry ends before its four numbers, skipped\n",
                         shown(first.text).text);
            return;
        }
        if (!to_number(word, number)) {
            if (report)
                complain("%s: pad entry skipped, %s is not a number from -32768 to 32767\n",
                         shown(first.text).text, shown(word.text).text);
            hand_back(r, word);
            return;
        }
    }
    if (refuse_long(r, first) || refuse_long(r, second)) return;
    const auto [channel, note, x, y] = numbers;
    if (channel != LAYOUT_DRUM_CHANNEL) {
        if (report) complain("Channel %d not supported (yet).\n", channel);
        return;
    }
    r.entries->pad(note, first.text, second.text, x, y, r.entries->context);
}

void set_background(const char* name, void*) {
    std::strcpy(background_name, name);
}

void add_pad(int note, const char* name_a, const char* name_b, int x, int y, void*) {
    load_pad(note, name_a, name_b, x, y);
}

}  // namespace

// A break (Ctrl-C, Ctrl-Break) noticed while the entries are read ends the reading.
void read_layout_entries(std::FILE* file, const LayoutEntries& entries) {
    WordReader reader{file, {}, false, &entries};
    while (more_entries(reader) && break_requested == 0) {
        Word first;
        if (!next_word(reader, first)) continue;
        if (first.text[0] != ':') {
            read_pad_entry(reader, first);
        } else if (!refuse_long(reader, first)) {
            entries.background(first.text + 1, entries.context);
        }
    }
}

// After a break the driver ends the program as after a key.
void read_layout(const char* name) {
    std::FILE* file = nullptr;
    const pc::Opened opened = open_bounded_data_file(name, LAYOUT_BYTES_MAX, &file);
    if (opened != pc::Opened::file) {
        complain_not_opened(name, opened, LAYOUT_BYTES_MAX);
        return;
    }
    read_layout_entries(file, {set_background, add_pad, nullptr, true});
    std::fclose(file);
}
