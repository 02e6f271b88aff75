// Faults in a band layout and its pad pictures: each gives its one message on standard error,
// nothing else is printed, and the pad table holds exactly what the good entries gave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/base/state.h"
#include "fuzz/support/heap_balance.h"
#include "fuzz/support/picture_files.h"
#include "fuzz/support/session.h"
#include "pads/layout.h"
#include "pads/pads.h"
#include "picture/screen.h"

namespace {

using fuzz::Body;

constexpr int kKick = 36;
constexpr int kSnare = 38;

// The picture files are written once and shared by the whole suite, while each test builds its own
// session and passes its layout through read(), which rewrites the same band.stg on every call.
class LayoutFaults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new fuzz::DataDir;
        dir_->write("stage.sci", fuzz::rix3(320, 200, 0));
        dir_->write("kick.sci", fuzz::rix3(24, 16, 1));
        dir_->write("kick2.sci", fuzz::rix3(24, 16, 2));
        dir_->write("snare.lbm", fuzz::pbm(7, 5, 3, Body::Plain));
        dir_->write("snare2.lbm", fuzz::pbm(7, 5, 4, Body::Packed));
        // Ends after 100 of its 24 x 16 = 384 pixels.
        dir_->write("short.sci", fuzz::rix3(24, 16, 5, 100));
        // 300 x 300 is 90000 pixels, past the 65535-byte limit on a pad picture.
        dir_->write("huge.sci", fuzz::rix3(300, 300, 6, 0));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Reads the layout text on the session's machine; returns what went to standard error.
    static std::string read(fuzz::Session& session, const std::string& text) {
        dir_->write("band.stg",
                    fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        read_layout("band.stg");
        EXPECT_EQ(session.machine().stdout_text(), "");
        return session.machine().stderr_text();
    }

    // Both pointers start null and both must be set, so a pad holding only one picture does not
    // count as registered.
    static bool registered(int note) {
        Picture* a = nullptr;
        Picture* b = nullptr;
        pad_pictures(note, &a, &b);
        return a != nullptr && b != nullptr;
    }

    // A static pointer, because the suite's set-up and tear-down are static and the directory must
    // outlive each test's fixture object.
    static fuzz::DataDir* dir_;
};

fuzz::DataDir* LayoutFaults::dir_ = nullptr;

// The message is compared with the whole of standard error, so an extra line fails the case just
// as a missing one does. An empty background means that no background name was taken.
struct FaultCase {
    const char* what;
    const char* layout;
    const char* message;
    std::vector<int> pads;  // the notes that end up with a pad
    const char* background;
};

TEST_F(LayoutFaults, EachFaultGivesItsMessageAndSkipsOnlyItsEntry) {
    // A word that fails as a number is read again as the first picture name of a new entry. In
    // `kick.sci kick2.sci 10 36 zero 0 snare.lbm ...`, `zero` ends the kick entry, then `zero` and
    // `0` serve as names and `snare.lbm` fails as a number, which starts the good snare entry.
    // With 40000 the same restart runs into the end of the file, hence the second message.
    // Overlong words are shown by their first 19 characters and three dots.
    const FaultCase cases[] = {
        {"background name longer than 19 characters",
         ":stage.sci :a_background_name_of_30_chars\n",
         ":a_background_name_...: word longer than 19 characters, entry skipped\n",
         {},
         "stage.sci"},
        {"picture name longer than 19 characters",
         "kick.sci kick2_with_a_very_long_name.sci 10 36 0 0\nsnare.lbm snare2.lbm 10 38 0 0\n",
         "kick2_with_a_very_l...: word longer than 19 characters, entry skipped\n",
         {kSnare},
         ""},
        {"a number that does not convert begins the next entry",
         "kick.sci kick2.sci 10 36 zero 0\nsnare.lbm snare2.lbm 10 38 0 0\n",
         "kick.sci: pad entry skipped, zero is not a number from -32768 to 32767\n"
         "zero: pad entry skipped, snare.lbm is not a number from -32768 to 32767\n",
         {kSnare},
         ""},
        {"a number beyond 16 bits",
         "kick.sci kick2.sci 10 36 40000 0\n",
         "kick.sci: pad entry skipped, 40000 is not a number from -32768 to 32767\n"
         "40000: pad entry ends before its four numbers, skipped\n",
         {},
         ""},
        {"an entry cut short by the end of the file",
         "snare.lbm snare2.lbm 10 38 0 0\nkick.sci kick2.sci 10 36\n",
         "kick.sci: pad entry ends before its four numbers, skipped\n",
         {kSnare},
         ""},
        {"pad pictures larger than 65535 bytes",
         "huge.sci huge.sci 10 36 0 0\nsnare.lbm snare2.lbm 10 38 0 0\n",
         "huge.sci: Picture of 300x300 is larger than 65535 bytes\n",
         {kSnare},
         ""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, since the expected pads and background count only what that
        // case's own layout gave.
        fuzz::Session session;
        EXPECT_EQ(read(session, c.layout), c.message);
        // Every pad note is checked, so a pad put under a wrong note fails too.
        for (int note = PAD_FIRST_NOTE; note <= PAD_LAST_NOTE; ++note) {
            const bool wanted = std::find(c.pads.begin(), c.pads.end(), note) != c.pads.end();
            EXPECT_EQ(registered(note), wanted) << "note " << note;
        }
        EXPECT_STREQ(background_name, c.background);
    }
}

TEST_F(LayoutFaults, APictureThatEndsEarlyIsFilledWithColourZero) {
    fuzz::Session session;
    // A picture that ends early is no fault: nothing is reported and the pad is kept.
    EXPECT_EQ(read(session, "short.sci kick.sci 10 36 0 0\n"), "");
    Picture* a = nullptr;
    Picture* b = nullptr;
    pad_pictures(kKick, &a, &b);
    ASSERT_NE(a, nullptr);
    const std::vector<std::uint8_t> expected = fuzz::pixels(24, 16, 5);
    EXPECT_TRUE(std::equal(a, a + 100, expected.begin()));
    // The remaining 284 pixels must be cleared, not left with whatever the memory held.
    EXPECT_TRUE(std::all_of(a + 100, a + 24 * 16, [](std::uint8_t p) { return p == 0; }));
}

TEST_F(LayoutFaults, APadEntryReplacedByALaterOneReleasesItsPictures) {
    fuzz::Session session;
    EXPECT_EQ(read(session, "kick.sci kick2.sci 10 36 0 0\n"), "");
    // Counted from here, after the machine and the first pad exist: the second entry's two
    // pictures take the place of the first entry's two.
    const fuzz::HeapBalance balance;
    EXPECT_EQ(read(session, "kick2.sci kick.sci 10 36 8 8\n"), "");
    balance.require_balanced("the replaced pad's pictures were not released");
    Picture* a = nullptr;
    Picture* b = nullptr;
    pad_pictures(kKick, &a, &b);
    ASSERT_NE(a, nullptr);
    // The later entry names the two pictures in the opposite order, so the first one must now be
    // kick2.sci, which was made with 2.
    EXPECT_EQ(a[0], fuzz::pixels(24, 16, 2)[0]);
}

}  // namespace
