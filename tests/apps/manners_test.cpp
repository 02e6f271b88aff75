// What every program says about itself: help that fits an 80-column terminal, one wording for a
// bad command line, and messages that begin with the name of the program that says them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The name is both the label of a failure and the text a program's messages must begin with, so it
// has to match what the executable at path calls itself.
struct Program {
    const char* name;
    const char* path;
};

// The four tests below loop over this table, so a row added here is held to all of their rules at
// once.
const Program kPrograms[] = {
    {"padstage", PADSTAGE_PROGRAM}, {"padstage-render", PADSTAGE_RENDER},
    {"padstage-kit", PADSTAGE_KIT}, {"padstage-pic", PADSTAGE_PIC},
    {"demo-song", DEMO_SONG},       {"demo-band", DEMO_BAND},
};

// The two streams are kept apart because the tests also check that the one not meant to carry the
// answer stays empty.
struct Answer {
    Ending ending;
    std::string out, err;
};

// The child gets an empty standard input and no display. Its ending is collected before the
// streams are copied, since output taken from a running child could be cut short.
Answer run(std::vector<std::string> args) {
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"PADSTAGE_MIDI", "none"}};
    ChildProcess child(args, options);
    Answer answer;
    answer.ending = child.finish();
    answer.out = child.out();
    answer.err = child.err();
    return answer;
}

Answer run(const Program& program, const std::vector<std::string>& words) {
    std::vector<std::string> args{program.path};
    args.insert(args.end(), words.begin(), words.end());
    return run(args);
}

TEST(Manners, HelpFitsEightyColumns) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const Answer help = run(program, {"--help"});
        EXPECT_EQ(help.ending.code, 0);
        EXPECT_EQ(help.err, "");
        // Help that printed nothing would pass the loop below without a single line being
        // measured; this check rules that out.
        EXPECT_THAT(help.out, HasSubstr("--version"));
        std::istringstream lines(help.out);
        // getline drops the newline, so a line of exactly 80 bytes passes and one of 81 fails.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(Manners, AnUnknownOptionIsNamedWithOneWayToLearnMore) {
    for (const Program& program : kPrograms) {
        for (const char* option : {"--bogus", "-Z"}) {
            SCOPED_TRACE(std::string(program.name) + " " + option);
            const Answer bad = run(program, {option, "song.mid"});
            EXPECT_FALSE(bad.ending.signalled);
            EXPECT_EQ(bad.ending.code, 2);
            EXPECT_EQ(bad.out, "");
            EXPECT_THAT(bad.err, StartsWith(std::string(program.name) + ": "));
            EXPECT_THAT(bad.err, HasSubstr(option));
            // The leading newline in the expected ending makes the hint a line of its own, after
            // the message that names the option.
            EXPECT_THAT(bad.err, testing::EndsWith("\nTry '" + std::string(program.name) +
                                                   " --help' for more information.\n"));
        }
    }
}

TEST(Manners, VersionNamesTheProgram) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const Answer version = run(program, {"--version"});
        EXPECT_EQ(version.ending.code, 0);
        // The space after the name matters: "padstage " does not match output that begins with
        // "padstage-render".
        EXPECT_THAT(version.out, StartsWith(std::string(program.name) + " "));
    }
}

// Help and version written to a full disk: said, and a failure.
TEST(Manners, AnAnswerThatCannotBeWrittenIsSaidAndFails) {
    for (const Program& program : kPrograms) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program.name) + " " + option);
            // With sh -c, the words after the script become $0 and $1, so path and option need no
            // quoting inside it. exec replaces the shell, so the ending is the program's own.
            // Writes to /dev/full fail with "No space left on device".
            const Answer answer =
                run({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", program.path, option});
            EXPECT_FALSE(answer.ending.signalled);
            EXPECT_EQ(answer.ending.code, 1);
            EXPECT_EQ(answer.err,
                      std::string(program.name) + ": standard output: No space left on device\n");
        }
    }
}

}  // namespace
