#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/base/console.h"

namespace {

// What a message should show for one byte, by the C library's own rule for printable text in the
// "C" locale: the byte itself, or \x and two lowercase hex digits.
std::string expected(unsigned char byte) {
    if (std::isprint(byte)) return std::string(1, static_cast<char>(byte));
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    return escaped;
}

TEST(ShownTest, EveryByteIsItselfOrEscaped) {
    for (int byte = 1; byte < 256; ++byte) {
        const char text[] = {'a', static_cast<char>(byte), 'z', '\0'};
        const std::string middle = expected(static_cast<unsigned char>(byte));
        EXPECT_EQ(shown(text).text, "a" + middle + "z") << "byte " << byte;
    }
}

TEST(ShownTest, EmptyTextStaysEmpty) {
    EXPECT_STREQ(shown("").text, "");
}

// The shown text holds at most CONSOLE_TEXT_MAX characters and never ends inside an escape: the
// text is cut before the first byte that does not fit whole.
TEST(ShownTest, LongTextIsCutBeforeTheFirstByteThatDoesNotFit) {
    struct Case {
        std::size_t plain_before;
        const char* tail;
        std::size_t shown_length;
        const char* shown_end;
    };
    const Case cases[] = {
        {511, "", 511, "a"},              // exactly the limit
        {511, "b", 511, "a"},             // one printable byte too many
        {600, "", 511, "a"},              // far past the limit
        {507, "\x1b", 511, "a\\x1b"},     // an escape that ends on the last place
        {508, "\x1b", 508, "a"},          // an escape one place too long is left out whole
        {510, "\x7f", 510, "a"},          // ... and so with only one place left
        {506, "\x01z", 511, "\\x01z"},    // an escape, then a printable byte on the last place
        {507, "\x01z", 511, "a\\x01"},    // an escape on the last places; the byte after it is cut
        {503, "\x01\x02", 511, "\\x02"},  // two escapes filling the text
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.plain_before, 'a') + c.tail;
        const std::string got = shown(text.c_str()).text;
        EXPECT_EQ(got.size(), c.shown_length) << c.plain_before << " + " << std::strlen(c.tail);
        EXPECT_TRUE(got.ends_with(c.shown_end)) << c.plain_before << ": ..." << got.substr(500);
    }
}

}  // namespace
