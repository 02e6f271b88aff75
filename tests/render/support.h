// Running padstage-render from the tests: a small band of pads written here, the program run
// as a separate process, and its trace read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

    explicit TestBand(const std::string& name);
    ~TestBand();
    [[nodiscard]] const fs::path& dir() const { return dir_; }
    [[nodiscard]] static int pad_x(int note) { return 4 + (note - 27) % 16 * 20; }
    [[nodiscard]] static int pad_y(int note) { return 4 + (note - 27) / 16 * 20; }
    // Removes a picture, so that the layout names a missing file.
    void remove(const std::string& picture) const { fs::remove(dir_ / picture); }

  private:
    fs::path dir_;
};

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs padstage-render with the arguments, PADSTAGE set to `data_dir` when it is not empty.
[[nodiscard]] Result run_render(const std::vector<std::string>& args,
                                const fs::path& data_dir = {});
// The same for another program of the build (for instance padstage itself), by its path, with
// further environment settings ("NAME=VALUE").
[[nodiscard]] Result run_program(const fs::path& program, const std::vector<std::string>& args,
                                 const fs::path& data_dir,
                                 const std::vector<std::string>& environment = {});

struct TraceLine {
    double us;
    std::string word;
    std::vector<std::string> args;
};
[[nodiscard]] std::vector<TraceLine> read_trace(const fs::path& path);

[[nodiscard]] std::string corpus_song(const std::string& name);
[[nodiscard]] fs::path render_binary();

}  // namespace render_test
