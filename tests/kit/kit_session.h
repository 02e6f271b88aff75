// What the kit's tests share: a band in plain colours, the kit started in a JACK server of the
// test's own, and what its window shows of the band.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../picture/fixtures.h"
#include "jack_rig.h"
#include "tests/support/child_process.h"
#include "window_pixels.h"

namespace kit_test {

// Where the band's pads are (top-left corner of 24 x 20 pictures).
struct PadPlace {
    int note, x, y;
};
inline constexpr PadPlace kPads[] = {{27, 20, 20}, {36, 80, 20}, {38, 140, 20}, {87, 200, 20}};
// An earlier entry for note 38, which the later one in kPads replaces.
inline constexpr PadPlace kReplaced{38, 140, 120};
inline constexpr int kPadWidth = 24;
inline constexpr int kPadHeight = 20;

inline constexpr Rgb kBackground{0, 0, 0};
inline constexpr Rgb kResting{255, 0, 0};
inline constexpr Rgb kStruck{0, 255, 0};

// The band's layout (default.stg) and pictures in a directory of their own.
class Band {
  public:
    Band();
    // What PADSTAGE names: the directory, with its separator.
    [[nodiscard]] std::string data_dir() const { return dir_.path().string() + "/"; }
    [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }

  private:
    fixtures::TempDir dir_;
};

// The notes whose pads show their struck picture.
using Struck = std::set<int>;

// True when every pad of the band shows what `struck` says, read through `colour_at`, and the
// replaced entry shows nothing.
[[nodiscard]] bool band_shows(const std::function<Rgb(int x, int y)>& colour_at,
                              const Struck& struck);

// What padstage-kit is given besides its arguments.
struct KitSetup {
    std::string jack_server;
    std::string data_dir;
    std::string midi = "none";  // PADSTAGE_MIDI
    std::string display;        // empty: none
    bool on_terminal = false;
};

[[nodiscard]] std::unique_ptr<ChildProcess> start_kit(const std::vector<std::string>& args,
                                                      const KitSetup& setup);

// The full name of the kit's own input port in JACK.
inline constexpr const char* kKitPort = "padstage-kit:padstage";

// Waits, up to 10 s, for `done`; false when it never came.
[[nodiscard]] bool eventually(const std::function<bool()>& done);

}  // namespace kit_test
