// A tool's command line as the reader takes it: options in the order typed, operands, the
// answers to --help and --version, and one wording for every refusal.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line/reader.h"
#include "command_line/refusal.h"
#include "padstage/version.h"

namespace {

using command_line::Order;
using command_line::Value;

// Cases compare standard output with this whole text, so the reader must print it unchanged, with
// nothing added.
constexpr const char* kHelp = "Usage: tool [OPTION]... FILE...\n";
constexpr const char* kTryHelp = "\nTry 'tool --help' for more information.\n";
// Ids for the options that have no short letter, counted up from kLongOnly; the other options use
// their letter as the id.
enum { kName = command_line::kLongOnly, kDryRun };

// What one read did: the options and operands handed over, what it wrote, its status.
struct Reading {
    // Each option leaves its word and a space, and "|" is written once the operands are handed
    // over. A text without "|" therefore shows that the read ended before that point.
    std::string taken;  // "l=5 q name=x | a b"
    // Empty when the tool should carry on with its work, 0 after an answer to --help or --version,
    // 2 after a refusal.
    std::optional<int> status;
    std::string out, err;
};

// Runs one command line through a small sample tool whose two callbacks write down what they are
// given. Options with and without a value, and with and without a short letter, are all present,
// so the cases can mix them.
Reading read(Order order, std::vector<std::string> words) {
    const command_line::Reader reader({"tool", kHelp, order}, {
                                                                  {"level", 'l', Value::kRequired},
                                                                  {"quiet", 'q'},
                                                                  {"name", kName, Value::kRequired},
                                                                  {"dry-run", kDryRun},
                                                              });
    words.insert(words.begin(), "tool");
    // The pointers lead into the strings of words, which must not change or move until the read is
    // over. The closing null follows the argv convention and is not part of the count passed on.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Reading r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.status = reader.read(
        static_cast<int>(words.size()), argv.data(),
        [&](int id, const char* value) {
            // The id is tested first because value is null for an option that takes none, and a
            // std::string cannot be built from null. Throwing before anything is added to taken
            // keeps the refused option out of it: "-q --level=loud a" leaves "q ".
            if (id == 'l' && std::string(value) == "loud")
                throw command_line::Refusal("a level is a number");
            // An id above the letters cannot be shown as a character, so those two are spelled
            // out.
            r.taken += id == kName     ? std::string("name")
                       : id == kDryRun ? std::string("dry-run")
                                       : std::string(1, static_cast<char>(id));
            if (value) r.taken += std::string("=") + value;
            r.taken += " ";
        },
        [&](std::span<char* const> operands) {
            // The bar goes in before the check for no operands, so a read of "-q" alone ends as "q
            // |" and proves that the refusal came from this callback.
            r.taken += "|";
            for (const char* operand : operands) r.taken += std::string(" ") + operand;
            if (operands.empty()) throw command_line::Refusal("no FILE given");
        });
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// The defaults describe a read that succeeds: no status and nothing written. Such a case lists
// just its words and what was taken.
struct Case {
    const char* name;
    Order order;
    std::vector<std::string> words;
    std::string taken;
    std::optional<int> status = std::nullopt;
    std::string out = "", err = "";
};

// GoogleTest finds this by its name and argument types, and prints the case's name in place of its
// raw contents.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<Case> {};

// All four parts are compared in each case, so a refusal must also leave standard output empty,
// and a plain read must write nothing.
TEST_P(CommandLine, TakesAnswersOrRefuses) {
    const Case& c = GetParam();
    const Reading r = read(c.order, c.words);
    EXPECT_EQ(r.taken, c.taken);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

const std::string kVersionLine = std::string("tool ") + padstage::kVersion + "\n";
// kTryHelp opens with the newline that ends the message, so refused("no FILE given") is "tool: no
// FILE given", then the hint on a second line.
std::string refused(const std::string& message) {
    return "tool: " + message + kTryHelp;
}
constexpr Order kAnywhere = Order::kAnywhere;
constexpr Order kFirst = Order::kBeforeOperands;

// Options are handed over as they are met, so a refusal does not take back earlier ones: "-ql"
// gives "q " before l is found to lack its value. An answer ends the read at once: in "a --help
// --bogus" the unknown option is not reached, and in "-Vh" the version wins because it comes
// first. Under kFirst the first operand ends the options, so a later "--help" is an operand too.
INSTANTIATE_TEST_SUITE_P(
    Tool, CommandLine,
    testing::Values(
        Case{"InTheOrderTyped",
             kAnywhere,
             {"a", "-l", "5", "b", "--quiet", "--name=x", "--dry-run", "--name", "y"},
             "l=5 q name=x dry-run name=y | a b"},
        Case{"ShortOptionsBundled", kAnywhere, {"-ql5", "a"}, "q l=5 | a"},
        Case{"AbbreviatedLongOption", kAnywhere, {"--na", "x", "--dr", "a"}, "name=x dry-run | a"},
        Case{"EndOfOptions", kAnywhere, {"-q", "--", "-l", "--help"}, "q | -l --help"},
        Case{"OptionsBeforeOperandsOnly",
             kFirst,
             {"-q", "a", "-l", "5", "--help"},
             "q | a -l 5 --help"},
        Case{"Help", kAnywhere, {"a", "--help", "--bogus"}, "", 0, kHelp},
        Case{"ShortHelp", kFirst, {"-h"}, "", 0, kHelp},
        Case{"AbbreviatedHelp", kAnywhere, {"--he"}, "", 0, kHelp},
        Case{"Version", kAnywhere, {"--version"}, "", 0, kVersionLine},
        Case{"HelpAndVersionBundled", kAnywhere, {"-Vh"}, "", 0, kVersionLine},
        Case{"UnknownLong",
             kAnywhere,
             {"--bogus=1", "a"},
             "",
             2,
             "",
             refused("unknown option '--bogus=1'")},
        Case{"UnknownShort",
             kAnywhere,
             {"-q", "-x", "a"},
             "q ",
             2,
             "",
             refused("unknown option '-x'")},
        Case{"UnknownShortOpeningABundleAfterALongOption",
             kAnywhere,
             {"--quiet", "-xq"},
             "q ",
             2,
             "",
             refused("unknown option '-x'")},
        Case{"ValueForAnOptionWithout",
             kAnywhere,
             {"--quiet=1"},
             "",
             2,
             "",
             refused("unknown option '--quiet=1'")},
        Case{"HelpTakesNoValue",
             kAnywhere,
             {"--help=x"},
             "",
             2,
             "",
             refused("unknown option '--help=x'")},
        Case{"LongWithoutItsValue",
             kAnywhere,
             {"a", "--level"},
             "",
             2,
             "",
             refused("option '--level' needs a value")},
        Case{"ShortWithoutItsValue",
             kAnywhere,
             {"a", "-ql"},
             "q ",
             2,
             "",
             refused("option '-l' needs a value")},
        Case{"RefusedByTheTool",
             kAnywhere,
             {"-q", "--level=loud", "a"},
             "q ",
             2,
             "",
             refused("a level is a number")},
        Case{"OperandsRefusedByTheTool", kAnywhere, {"-q"}, "q |", 2, "", refused("no FILE given")},
        Case{"RefusalShownSafely",
             kAnywhere,
             {"--\x1b]0;x\x07"},
             "",
             2,
             "",
             refused("unknown option '--\\x1b]0;x\\x07'")},
        Case{"ByteAboveAsciiAsAShortOption",
             kAnywhere,
             {"-\xe9"},
             "",
             2,
             "",
             refused("unknown option '-\\xe9'")}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Every read starts afresh, though the last one stopped inside a bundle or in the other order.
TEST(CommandLineState, EachReadStartsAfresh) {
    // This read stops at x with q still unread in the same word. A position kept from it would
    // disturb the next line, which has to find -q after an operand.
    EXPECT_EQ(read(kFirst, {"-xq", "a"}).status, 2);
    EXPECT_EQ(read(kAnywhere, {"a", "-q"}).taken, "q | a");
    // The same words as the line before give the opposite result, so the order has to come from
    // this reader and not from the previous read.
    EXPECT_EQ(read(kFirst, {"a", "-q"}).taken, "| a -q");
    EXPECT_EQ(read(kAnywhere, {"-q", "-l", "1", "b"}).taken, "q l=1 | b");
}

}  // namespace
