// padstage-kit's own answers, before any MIDI system or window is asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "padstage/version.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::HasSubstr;

// One command line and the answer it must get. The status and standard error are compared whole,
// while standard output goes through a matcher, so a case can ask for one line of a long text, an
// exact text or nothing at all.
struct Answer {
    const char* name;
    std::vector<std::string> args;
    int status;
    testing::Matcher<const std::string&> out;
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup and names the case with it in its messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.name;
}

class KitCommandLine : public testing::TestWithParam<Answer> {};

TEST_P(KitCommandLine, AnswersItself) {
    const Answer& a = GetParam();
    // The program's path comes first, as argv[0], and the case's own arguments follow it.
    std::vector<std::string> argv{PADSTAGE_KIT};
    argv.insert(argv.end(), a.args.begin(), a.args.end());
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    ChildProcess kit(argv, options);
    const Ending ending = kit.finish();
    EXPECT_FALSE(ending.signalled);
    EXPECT_EQ(ending.code, a.status);
    EXPECT_THAT(kit.out(), a.out);
    EXPECT_EQ(kit.err(), a.err);
}

const std::string kTryHelp = "Try 'padstage-kit --help' for more information.\n";

// The usage errors share one shape: status 2, nothing on standard output, and one line of
// complaint followed by the hint. OneFileForBoth spells one path in two ways, since
// /tmp/../tmp/take.mid leads to /tmp/take.mid, so comparing the arguments as text would not pass
// it.
INSTANTIATE_TEST_SUITE_P(
    Kit, KitCommandLine,
    testing::Values(
        Answer{
            "Help", {"--help"}, 0, HasSubstr("Usage: padstage-kit [OPTION]... [BAND.stg]\n"), ""},
        Answer{"Version",
               {"-V"},
               0,
               testing::Eq(std::string("padstage-kit ") + padstage::kVersion + "\n"),
               ""},
        Answer{"UnknownOption",
               {"--drums"},
               2,
               testing::IsEmpty(),
               "padstage-kit: unknown option '--drums'\n" + kTryHelp},
        Answer{"EmptyInput",
               {"--input="},
               2,
               testing::IsEmpty(),
               "padstage-kit: --input needs a port's name or number\n" + kTryHelp},
        // Refused before either is opened: /dev/null could not tell.
        Answer{"OneFileForBoth",
               {"--record=/tmp/take.mid", "--trace=/tmp/../tmp/take.mid"},
               2,
               testing::IsEmpty(),
               "padstage-kit: --record and --trace name the same file\n" + kTryHelp},
        Answer{"TwoBands",
               {"a.stg", "b.stg"},
               2,
               testing::IsEmpty(),
               "padstage-kit: more than one band layout given\n" + kTryHelp}),
    [](const testing::TestParamInfo<Answer>& p) { return std::string(p.param.name); });

// Two names of one file that exists, which only its device and inode tell apart: a hard link
// in another folder. The refusal comes before the file is opened, which keeps what it holds.
TEST(KitCommandLineFiles, AHardLinkIsTheSameFileAsItsTarget) {
    const test_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "other");
    const std::string take = dir.path("take.mid"), link = dir.path("other/link.txt");
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the kit starts.
    std::ofstream(take) << "an earlier take";
    std::filesystem::create_hard_link(take, link);
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    ChildProcess kit({PADSTAGE_KIT, "--record=" + take, "--trace=" + link}, options);
    const Ending ending = kit.finish();
    EXPECT_EQ(ending.code, 2);
    EXPECT_EQ(kit.err(), "padstage-kit: --record and --trace name the same file\n" + kTryHelp);
    std::stringstream held;
    // Had the file been emptied, nothing would be copied, held would stay empty and the comparison
    // below would fail.
    held << std::ifstream(take).rdbuf();
    EXPECT_EQ(held.str(), "an earlier take");
}

}  // namespace
