// demo-song as a user runs it: the song is written only under a name given as an operand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

// Gives the bare names of the entries directly in the folder, subfolders included. The set makes
// the comparison independent of the order in which the system lists them.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    // The whole of standard error, compared for equality, so an empty string means the run must
    // print nothing there. A control byte in a name is expected as text: byte 0x1b shows as the
    // four characters \x1b.
    std::string err;
    std::set<std::string> written;  // in the working folder
};

TEST(DemoSong, WritesTheSongOnlyUnderAnOperandsName) {
    const std::string kTryHelp = "Try 'demo-song --help' for more information.\n";
    const Case cases[] = {
        {"the song", {"song.mid"}, 0, "", {"song.mid"}},
        {"help", {"--help"}, 0, "", {}},
        {"version after the name", {"song.mid", "-V"}, 0, "", {}},
        {"a name beginning with a dash", {"--", "--help"}, 0, "", {"--help"}},
        {"an unknown option",
         {"--output", "song.mid"},
         2,
         "demo-song: unknown option '--output'\n" + kTryHelp,
         {}},
        {"no name", {}, 2, "demo-song: no output file given\n" + kTryHelp, {}},
        {"two names",
         {"a.mid", "b.mid"},
         2,
         "demo-song: more than one output file given\n" + kTryHelp,
         {}},
        {"a folder that is not there, named with control bytes",
         {"no\x1b[2J/song.mid"},
         1,
         "demo-song: no\\x1b[2J/song.mid: cannot be written\n",
         {}},
        {"a full disk", {"/dev/full"}, 1, "demo-song: /dev/full: cannot be written\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for every case, so a song left by one run cannot count as written by the
        // next.
        const test_support::TempDir folder;
        test_support::RunSetup setup;
        setup.directory = folder.path();
        const ProgramRun r = test_support::run_process(DEMO_SONG, c.args, setup);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // Equality also catches stray files: where the case expects an empty set, the run may
        // leave nothing at all.
        EXPECT_EQ(names_in(folder.path()), c.written);
        for (const std::string& name : c.written) {
            std::ifstream song(folder.path() / name, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(song), {}};
            // The explicit 14 is needed because the literal holds NUL bytes and would otherwise
            // end after MThd. The bytes are a MIDI header: length 6, format 1, 6 tracks and 0x01e0
            // = 480 ticks to the quarter note.
            EXPECT_EQ(bytes.substr(0, 14), std::string("MThd\0\0\0\6\0\1\0\6\1\xe0", 14)) << name;
        }
    }
}

}  // namespace
