// padstage-pic run as a user runs it, mostly on hostile input: special files, images whose header
// claims a huge size, names that leave the output folder, files it must not replace, a disk that
// fills. Each run ends with its message and status, within the time limit and 64 MB, and nothing
// is written where it should not be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

using test_support::kSanitized;

constexpr long kMemoryBoundKib = 64 * 1024;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A real PNG whose header is rewritten to claim another size (its CRC made right again), so a
// reader that trusts the header before checking it allocates for the claimed size.
void write_claiming_png(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    fixtures::write_rgba_png(path.string(), fixtures::pattern(2, 2, 2));
    std::string png = read_all(path);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
    };
    put32(16, width);  // IHDR data begins after the signature, the length and the type
    put32(20, height);
    put32(29, static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    write_all(path, png);
}

// Every file under the folder, by its path relative to it.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files.insert(fs::relative(e.path(), root).string());
    return files;
}

class HostileInput : public testing::Test {
  protected:
    static void SetUpTestSuite() { baseline_kib_ = run({"--version"}).peak_kib; }

    void SetUp() override {
        fixtures::write_rgba_png(dir_.path("stage.png"), fixtures::pattern(320, 200, 9));
        fixtures::write_rgba_png(dir_.path("kick.png"), fixtures::pattern(20, 20, 4));
        fixtures::write_rgba_png(dir_.path("hit.png"), fixtures::pattern(20, 20, 5));
        write_claiming_png(dir_.path("giant.png"), 20000, 20000);
        write_claiming_png(dir_.path("wide.png"), 300, 300);
        write_all(dir_.path("bad.lbm"), std::string("FORM\0\0\0\x20"
                                                    "PBM XXXX\0\0\0\x02"
                                                    "ab",
                                                    22));
        ASSERT_EQ(::mkfifo(dir_.path("fifo.png").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(dir_.path("fifo.txt").c_str(), 0600), 0);
        fs::create_directory(dir_.path("sub.png"));
        list("band.txt", "background stage.lbm\n36 kick.rix hit.rix 10 10\n");
    }

    void list(const std::string& name, const std::string& text) const {
        write_all(dir_.path(name), text);
    }

    static ProgramRun run(std::vector<std::string> args, const std::string& directory = ".",
                          long file_size_limit = -1) {
        test_support::RunSetup setup;
        setup.directory = directory;
        setup.file_size_limit = file_size_limit;
        return test_support::run_process(PADSTAGE_PIC, args, setup);
    }

    ProgramRun run_here(const std::vector<std::string>& args, long file_size_limit = -1) const {
        return run(args, dir_.path(""), file_size_limit);
    }

    fixtures::TempDir dir_;
    static long baseline_kib_;
};

long HostileInput::baseline_kib_ = 0;

struct Case {
    const char* what;
    std::string list;  // written as case.txt first when not empty
    std::vector<std::string> args;
    int status;
    std::string says;  // in standard error
};

// Runs in the test's folder: the message and status, the memory bound, nothing raw on the
// terminal, and nothing new anywhere, not even the output folder.
TEST_F(HostileInput, EachEndsWithItsMessageAndWritesNothingElsewhere) {
    const Case cases[] = {
        {"pad list of endless zeros",
         "",
         {"--band=/dev/zero", "-o", "out"},
         1,
         "/dev/zero: not a regular file"},
        {"pad list of endless noise",
         "",
         {"--band=/dev/urandom", "-o", "out"},
         1,
         "/dev/urandom: not a regular file"},
        {"pad list that is a pipe",
         "",
         {"--band=fifo.txt", "-o", "out"},
         1,
         "fifo.txt: not a regular file"},
        {"pad list that is a directory",
         "",
         {"--band=sub.png", "-o", "out"},
         1,
         "sub.png: Is a directory"},
        {"image from /dev/zero",
         "",
         {"-o", "out", "/dev/zero"},
         1,
         "/dev/zero: not a regular file"},
        {"image that is a pipe", "", {"-o", "out", "fifo.png"}, 1, "fifo.png: not a regular file"},
        {"picture whose reason is the program's own line",
         "",
         {"--to-png", "-o", "out", "bad.lbm"},
         1,
         "padstage-pic: bad.lbm: No good ILBM [BMHD]\n"},
        {"image that is a directory", "", {"-o", "out", "sub.png"}, 1, "sub.png: Is a directory"},
        {"image claiming 20000 x 20000",
         "",
         {"-o", "out", "giant.png"},
         1,
         "giant.png: 20000 x 20000 does not fit a picture (1 to 65535 pixels)"},
        {"background claiming 20000 x 20000",
         "background giant.lbm\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "giant.png: 20000 x 20000: a background must be 320 x 200"},
        {"pad claiming 300 x 300",
         "background stage.lbm\n36 wide.rix wide.rix 0 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "wide.png: 300 x 300 does not fit a picture"},
        {"pad picture that is a pipe",
         "background stage.lbm\n36 fifo.rix kick.rix 0 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "fifo.png: not a regular file"},
        {"absolute picture name",
         "background stage.lbm\n36 /tmp/x.rix hit.rix 0 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "case.txt:2: resting picture name \"/tmp/x.rix\" is not a bare file name"},
        {"picture name climbing out",
         "background ../../x.lbm\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "case.txt:1: background name \"../../x.lbm\" is not a bare file name"},
        {"picture name with a folder",
         "background stage.lbm\n36 kick.rix sub/x.rix 0 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "case.txt:2: struck picture name \"sub/x.rix\" is not a bare file name"},
        {"control bytes in a name are shown escaped",
         "background stage.lbm\n36 k\x1b]0;x\x07.rix hit.rix 0 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "name \"k\\x1b]0;x\\x07.rix\" is not a bare file name"},
        {"layout name with a folder",
         "",
         {"--band=band.txt", "-o", "out", "--layout-name=../x.stg"},
         2,
         "--layout-name takes a bare file name"},
        {"no background",
         "36 kick.rix hit.rix 0 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "case.txt: names no background"},
        {"failing part-way leaves nothing",
         "background stage.lbm\n36 kick.rix hit.rix 0 0\n38 kick.rix missing.rix 40 0\n",
         {"--band=case.txt", "-o", "out"},
         1,
         "missing.png: "},
        {"output folder on a device", "", {"--band=band.txt", "-o", "/dev/full"}, 1, "/dev/full: "},
        {"a NUL in a name",
         std::string("background stage.lbm\n36 kick.rix hi\0t.rix 0 0\n", 46),
         {"--band=case.txt", "-o", "out"},
         1,
         "struck picture name \"hi\\x00t.rix\" is not a bare file name"},
        {"colours that are no whole number",
         "",
         {"--colors=2.5", "-o", "out", "stage.png"},
         2,
         "padstage-pic: --colors must be from 2 to 256, not '2.5'\n"},
        {"colours that are no number at all",
         "",
         {"--colors=nan", "-o", "out", "stage.png"},
         2,
         "--colors must be from 2 to 256, not 'nan'"},
        {"dithering that is no number at all",
         "",
         {"--dither", "nan", "-o", "out", "stage.png"},
         2,
         "--dither must be from 0 to 1, not 'nan'"},
        {"layout only, with a name no run can make",
         "background stage.lbm\n36 kick.rix hit.gif 0 0\n",
         {"--layout-only", "--band=case.txt", "-o", "out"},
         1,
         "hit.gif: say .rix for RIX3 or .lbm, .pbm or .iff for PBM"},
    };
    const long bound = kMemoryBoundKib + (kSanitized ? baseline_kib_ : 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_.path("out"));
        if (!c.list.empty()) list("case.txt", c.list);
        const std::set<std::string> before = tree(dir_.path(""));
        const ProgramRun r = run_here(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end(), [](char ch) {
            return ch != '\n' && (ch < 0x20 || ch == 0x7F);
        })) << r.err;
        EXPECT_LT(r.peak_kib, bound);
        EXPECT_EQ(tree(dir_.path("")), before);
    }
}

// Every pad the program has room for, each picture of the largest size: the whole band is held
// and quantized at once, within the bound.
TEST_F(HostileInput, TheLargestBandStaysWithinTheMemoryBound) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's quarantine keeps freed blocks resident";
    fixtures::write_rgba_png(dir_.path("largest.png"), fixtures::pattern(255, 257, 256));
    std::string band = "background stage.lbm\n";
    for (int note = 27; note <= 87; ++note) {
        const std::string n = std::to_string(note);
        fs::copy_file(dir_.path("largest.png"), dir_.path("a" + n + ".png"));
        fs::copy_file(dir_.path("largest.png"), dir_.path("b" + n + ".png"));
        band += n + " a" + n + ".rix b" + n + ".lbm 0 0\n";
    }
    list("largest.txt", band);
    const ProgramRun r = run_here({"--band=largest.txt", "-o", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(dir_.path("out")).size(), 2u * 61 + 2);
    EXPECT_LT(r.peak_kib, kMemoryBoundKib);
}

// A disk that fills while the band is written: the reason is given and no file is left, not even
// a temporary one.
TEST_F(HostileInput, AFullDiskLeavesNoFile) {
    const ProgramRun r = run_here({"--band=band.txt", "-o", "out"}, 4096);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_.path("out"))) << "the folder the run made is left";
}

// Ctrl-C or a kill at any moment of a run: the run's temporary files go with it.
TEST_F(HostileInput, ASignalAtAnyMomentLeavesNoTemporaryFile) {
    std::string band = "background stage.lbm\n";
    for (int note = 40; note < 56; ++note)
        band += std::to_string(note) + " kick" + std::to_string(note) + ".rix hit" +
                std::to_string(note) + ".rix " + std::to_string((note - 40) * 20) + " 0\n";
    list("big.txt", band);
    for (int note = 40; note < 56; ++note) {
        fs::copy_file(dir_.path("kick.png"), dir_.path("kick" + std::to_string(note) + ".png"));
        fs::copy_file(dir_.path("hit.png"), dir_.path("hit" + std::to_string(note) + ".png"));
    }
    for (int step = 0; step < 40; ++step) {
        fs::remove_all(dir_.path("out"));
        const int signal = step % 2 == 0 ? SIGINT : SIGTERM;
        test_support::RunSetup setup;
        setup.directory = dir_.path("");
        setup.signal = signal;
        setup.signal_after = std::chrono::microseconds(step * 5000);
        const ProgramRun r =
            test_support::run_process(PADSTAGE_PIC, {"--band=big.txt", "-o", "out"}, setup);
        if (!fs::exists(dir_.path("out"))) continue;
        for (const std::string& name : tree(dir_.path("out")))
            EXPECT_NE(name[0], '.') << name << " left after a signal at step " << step;
    }
}

// SIGKILL at many moments of a run that replaces a band: the folder holds the whole old band,
// the whole new one, or a journal of the replacement that the next run completes.
TEST_F(HostileInput, AKillAtAnyMomentNeverLeavesAMixedBand) {
    std::string band = "background stage.lbm\n";
    for (int note = 40; note < 52; ++note)
        band += std::to_string(note) + " kick" + std::to_string(note) + ".rix hit" +
                std::to_string(note) + ".rix " + std::to_string((note - 40) * 20) + " 0\n";
    list("big.txt", band);
    fs::create_directory(dir_.path("new"));
    for (int note = 40; note < 52; ++note)
        for (const char* name : {"kick", "hit"}) {
            const std::string file = name + std::to_string(note) + ".png";
            fixtures::write_rgba_png(dir_.path(file), fixtures::pattern(20, 20, 4));
            fixtures::write_rgba_png(dir_.path("new/" + file), fixtures::pattern(20, 20, 7));
        }
    fs::copy_file(dir_.path("stage.png"), dir_.path("new/stage.png"));
    const auto band_in = [&](const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const std::string& name : tree(dir_.path(folder)))
            files[name] = read_all(dir_.path(folder + "/" + name));
        return files;
    };
    ASSERT_EQ(run_here({"--band=big.txt", "-o", "old"}).status, 0);
    ASSERT_EQ(run_here({"--band=big.txt", "--image-dir=new", "-o", "fresh"}).status, 0);
    const auto old_band = band_in("old"), new_band = band_in("fresh");
    ASSERT_NE(old_band, new_band);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        fs::remove_all(dir_.path("out"));
        fs::copy(dir_.path("old"), dir_.path("out"));
        test_support::RunSetup setup;
        setup.directory = dir_.path("");
        setup.signal = SIGKILL;
        setup.signal_after = std::chrono::microseconds(step * 700);
        const ProgramRun r = test_support::run_process(
            PADSTAGE_PIC, {"--force", "--band=big.txt", "--image-dir=new", "-o", "out"}, setup);
        if (fs::exists(dir_.path("out/.padstage-pic.journal"))) {
            const ProgramRun next = run_here({"--force", "--band=big.txt", "-o", "out"});
            EXPECT_NE(next.err.find("completed the replacement"), std::string::npos) << next.err;
            continue;
        }
        std::map<std::string, std::string> now;
        for (const auto& [name, bytes] : band_in("out"))
            if (name[0] != '.') now[name] = bytes;
        EXPECT_TRUE(now == old_band || now == new_band) << "a mixed band, status " << r.status;
    }
}

// A file the run did not write is replaced only with --force; the refusal names it and writes
// nothing. --to-png writes PICTURE.png, so a source image of the same base name is never hit.
TEST_F(HostileInput, ExistingFilesAreReplacedOnlyWithForce) {
    fs::create_directory(dir_.path("out"));
    write_all(dir_.path("out/hit.rix"), "mine");
    ProgramRun r = run_here({"--band=band.txt", "-o", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out/hit.rix: exists already (--force replaces it)"), std::string::npos)
        << r.err;
    EXPECT_EQ(tree(dir_.path("out")), std::set<std::string>{"hit.rix"});
    EXPECT_EQ(read_all(dir_.path("out/hit.rix")), "mine");

    r = run_here({"--force", "--band=band.txt", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree(dir_.path("out")),
              (std::set<std::string>{"default.stg", "hit.rix", "kick.rix", "stage.lbm"}));
    EXPECT_EQ(read_all(dir_.path("out/hit.rix")).substr(0, 4), "RIX3");

    const std::string source = read_all(dir_.path("kick.png"));
    fs::copy_file(dir_.path("out/kick.rix"), dir_.path("kick.rix"));
    r = run_here({"--to-png", "kick.rix"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_all(dir_.path("kick.png")), source);
    EXPECT_EQ(read_all(dir_.path("kick.rix.png")).substr(1, 3), "PNG");
    r = run_here({"--to-png", "kick.rix"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kick.rix.png: exists already"), std::string::npos) << r.err;
    r = run_here({"--to-png", "--output-dir=looks/here", "kick.rix", "out/hit.rix"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree(dir_.path("looks/here")),
              (std::set<std::string>{"hit.rix.png", "kick.rix.png"}));
}

// Drawn with square pixels: the 320 x 240 background, the pads and their rows on it are squeezed
// to the VGA's shape; a pad leaving the screen is warned about with its line (also when only the
// layout is made), and the band is still made.
TEST_F(HostileInput, SquarePixelDrawingsAreSqueezedToTheVgaShape) {
    fixtures::write_rgba_png(dir_.path("square.png"), fixtures::pattern(320, 240, 9));
    fixtures::write_rgba_png(dir_.path("tall.png"), fixtures::pattern(20, 24, 4));
    list("case.txt",
         "background square.rix\n36 tall.rix tall.rix 10 120\n38 kick.rix hit.rix 310 0\n");
    const ProgramRun r = run_here({"--square-pixels", "--band=case.txt", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "padstage-pic: case.txt:3: warning: the pad of note 38 (20 x 17 at 310, 0) leaves "
              "the 320 x 200 screen\n");
    EXPECT_EQ(read_all(dir_.path("out/default.stg")),
              ":square.rix\ntall.rix tall.rix 10 36 10 100\nkick.rix hit.rix 10 38 310 0\n");
    // The layout alone: the sizes come from the images' headers, and so does the warning.
    const ProgramRun layout_only =
        run_here({"--square-pixels", "--layout-only", "--force", "--band=case.txt", "-o", "out"});
    EXPECT_EQ(layout_only.status, 0);
    EXPECT_EQ(layout_only.err, r.err);
    const auto size = [&](const char* name) {
        const std::string rix = read_all(dir_.path(std::string("out/") + name));
        return std::array{
            static_cast<unsigned char>(rix[4]) | static_cast<unsigned char>(rix[5]) << 8,
            static_cast<unsigned char>(rix[6]) | static_cast<unsigned char>(rix[7]) << 8};
    };
    EXPECT_EQ(size("square.rix"), (std::array{320, 200}));
    EXPECT_EQ(size("tall.rix"), (std::array{20, 20}));
    EXPECT_EQ(size("kick.rix"), (std::array{20, 17}));

    list("case.txt", "background stage.rix\n");
    EXPECT_NE(
        run_here({"--square-pixels", "--band=case.txt", "-o", "out2"})
            .err.find(
                "stage.png: 320 x 200: a background drawn with square pixels must be 320 x 240"),
        std::string::npos);
}

}  // namespace
