// Running padstage-render from the tests: a small band of pads written here, the program run
// as a separate process, and its trace read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace render_test {

namespace fs = std::filesystem;

// A band of 61 pads of 16 x 16 pixels, one for every drum note 27 to 87, on a grey background:
// picture A plain red, picture B plain green. Written to a fresh folder.
class TestBand {
  public:
    static constexpr int kPadSize = 16;
    static constexpr std::uint8_t kBackground[3] = {81, 81, 81};
    static constexpr std::uint8_t kColourA[3] = {255, 0, 0};
    static constexpr std::uint8_t kColourB[3] = {0, 255, 0};

    TestBand();
    [[nodiscard]] const fs::path& dir() const { return dir_.path(); }
    [[nodiscard]] static int pad_x(int note) { return 4 + (note - 27) % 16 * 20; }
    [[nodiscard]] static int pad_y(int note) { return 4 + (note - 27) / 16 * 20; }
    // Removes a picture, so that the layout names a missing file.
    void remove(const std::string& picture) const { fs::remove(dir() / picture); }
    // Writes a RIX3 picture in the band's colours (0 black, 1 grey, 2 red, 3 green).
    void write_picture(const std::string& name, int width, int height,
                       const std::vector<std::uint8_t>& pixels) const;

  private:
    test_support::TempDir dir_;
};

using Result = test_support::ProgramRun;

// How the tests run a program of the build: PADSTAGE set to `data_dir` when it is not empty,
// further settings ("NAME=VALUE") in the environment, ten minutes before a hang is killed.
[[nodiscard]] test_support::RunSetup run_setup(const fs::path& data_dir,
                                               const std::vector<std::string>& environment = {});

// Runs padstage-render with the arguments, PADSTAGE set to `data_dir` when it is not empty.
[[nodiscard]] Result run_render(const std::vector<std::string>& args,
                                const fs::path& data_dir = {});
// The same for another program of the build (for instance padstage itself), by its path.
[[nodiscard]] Result run_program(const fs::path& program, const std::vector<std::string>& args,
                                 const fs::path& data_dir,
                                 const std::vector<std::string>& environment = {});

// A format-0 song at 120 beats a minute: a hit of the drum note on MIDI channel 10 at each of
// the times, each held a quarter of a second, and the song's end at `end_s`.
void write_drum_song(const fs::path& path, const std::vector<double>& hits_s, int note,
                     double end_s);
// The same with a drum note for each hit.
struct DrumHit {
    double at_s;
    int note;
};
void write_drum_song(const fs::path& path, const std::vector<DrumHit>& hits, double end_s);

// The demo song and band the build makes.
[[nodiscard]] fs::path demo_dir();

struct TraceLine {
    double us;
    std::string word;
    std::vector<std::string> args;
};
[[nodiscard]] std::vector<TraceLine> read_trace(const fs::path& path);

[[nodiscard]] std::string corpus_song(const std::string& name);
[[nodiscard]] fs::path render_binary();

// padstage-render as a user of no rights (nobody) when the tests run as root, else as the
// user running them: copies of the program, its encoders' module, the demo and ThreadSanitizer's
// suppressions in `scratch`, which that user may enter where the build may not be (a clone in a
// folder only its owner enters). `program` with `args` before the renderer's own runs it.
struct OrdinaryUser {
    fs::path program;
    std::vector<std::string> args;
    fs::path demo;
    std::vector<std::string> environment;
};
// Empty `program` when there is no way to run as another user here.
[[nodiscard]] OrdinaryUser as_ordinary_user(const fs::path& scratch);

}  // namespace render_test
