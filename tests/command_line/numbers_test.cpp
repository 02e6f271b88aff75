// Option values as numbers: what each range takes, and the words that refuse the rest.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

#include "command_line/numbers.h"
#include "command_line/refusal.h"

namespace {

using command_line::Range;
using command_line::Wording;

// A value, or the refusal's message.
template <class T>
using Outcome = std::variant<T, std::string>;

// The type of the last initializer picks the alternative: {"8", scale, 8} expects a value, {"0",
// scale, "invalid scale '0'"} expects a refusal with that message.
template <class T>
struct Case {
    const char* text;
    Range<T> range;
    Outcome<T> expected;
};

// Each case's value, or the refusal's message, as `parse` reads it.
template <class T, std::size_t N, class Parse>
void expect_each(const Case<T> (&cases)[N], Parse parse) {
    for (const Case<T>& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome<T> got;
        try {
            // Just a Refusal is turned into text to compare; an exception of another type leaves
            // the loop and fails the test.
            got = parse(c.text, c.range);
        } catch (const command_line::Refusal& refusal) {
            got = std::string(refusal.what());
        }
        // Variants are equal when they hold the same alternative with equal contents, so a value
        // never matches an expected refusal. Doubles are compared exactly, without a tolerance.
        EXPECT_EQ(got, c.expected);
    }
}

// Both ends of a range belong to it: 1 and 8 are taken, 0 and 9 refused. The number must fill the
// whole text, so "4x" is refused rather than read as 4. The two ranges also cover the two
// wordings: "invalid scale '9'" by default, and with kRange a message that states the limits.
TEST(WholeNumber, TakesItsRangeAndRefusesTheRest) {
    const Range<int> scale{"scale", 1, 8};
    const Range<int> colors{"--colors", 2, 256, Wording::kRange};
    const Case<int> cases[] = {
        {"1", scale, 1},
        {"8", scale, 8},
        {"0", scale, "invalid scale '0'"},
        {"9", scale, "invalid scale '9'"},
        {"", scale, "invalid scale ''"},
        {"4x", scale, "invalid scale '4x'"},
        {"x4", scale, "invalid scale 'x4'"},
        {"4.0", scale, "invalid scale '4.0'"},
        {"99999999999999999999", scale, "invalid scale '99999999999999999999'"},
        {"4294967297", scale, "invalid scale '4294967297'"},  // 1 more than 2^32: no wrap
        {"256", colors, 256},
        {"2.5", colors, "--colors must be from 2 to 256, not '2.5'"},
        {"nan", colors, "--colors must be from 2 to 256, not 'nan'"},
        {"-2", Range<int>{"offset", -5, 5}, -2},
    };
    expect_each(cases, command_line::whole_number);
}

// Exponents are taken, and the upper end counts as inside: "1e7" passes where "1.5e7" is refused.
// "nan" needs its own cases because it compares false with both limits, so a test for being below
// or above them would let it through.
TEST(DecimalNumber, TakesItsRangeAndRefusesTheRest) {
    const Range<double> time{"time", 0, 1e7};
    const Range<double> dither{"--dither", 0, 1, Wording::kRange};
    const Case<double> cases[] = {
        {"0", time, 0.0},
        {"0.5", time, 0.5},
        {"1e7", time, 1e7},
        {"1.5e7", time, "invalid time '1.5e7'"},
        {"-0.5", time, "invalid time '-0.5'"},
        {"", time, "invalid time ''"},
        {".", time, "invalid time '.'"},
        {"3s", time, "invalid time '3s'"},
        {"nan", time, "invalid time 'nan'"},
        {"inf", time, "invalid time 'inf'"},
        {"1e999", time, "invalid time '1e999'"},
        {"1e-999", time, "invalid time '1e-999'"},  // below what a double holds
        {"1", dither, 1.0},
        {"1.0001", dither, "--dither must be from 0 to 1, not '1.0001'"},
        {"-nan", dither, "--dither must be from 0 to 1, not '-nan'"},
        {"-2.25", Range<double>{"offset", -1e7, 1e7}, -2.25},
    };
    expect_each(cases, command_line::decimal_number);
}

// Only the typed text counts: a longer string around it is not read.
TEST(DecimalNumber, ReadsOnlyTheTextItIsGiven) {
    // The view covers "12", but the next byte in memory is ':' and not a terminating null. A
    // parser that ran on to the end of the string would see "12:frame.png" and refuse it.
    const std::string typed = "12:frame.png";
    EXPECT_EQ(command_line::decimal_number(std::string_view(typed).substr(0, 2), {"time", 0, 1e7}),
              12.0);
}

}  // namespace
