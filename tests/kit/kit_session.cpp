/*
 * Lays out a small band on disk, runs the kit as a child process on it and judges the result by
 * the colours on screen. The pictures are each of one colour, so a single pixel at a pad's middle
 * tells band_shows() which picture is there. The kit runs in a process of its own, so its effects
 * come some time after their cause; eventually() polls for them.
 */
#include "kit_session.h"

#include <thread>

namespace kit_test {
namespace {

using fixtures::Bytes;

constexpr std::uint8_t kBlackIndex = 0;
constexpr std::uint8_t kRedIndex = 1;
constexpr std::uint8_t kGreenIndex = 2;

// Black, red and green as 6-bit DAC values; the rest black.
Bytes band_palette() {
    Bytes p(768, 0);
    // Each palette entry is three bytes, red first, so these set bytes 3 and 7 to 63, the most
    // that 6 bits hold.
    p[3 * kRedIndex] = 63;
    p[3 * kGreenIndex + 1] = 63;
    return p;
}

Bytes plain_picture(int width, int height, std::uint8_t index) {
    return fixtures::rix3(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                          band_palette(), Bytes(static_cast<std::size_t>(width) * height, index));
}

// A pad with note 38 at 40, 60 gives the line "rest.rix struck.rix 10 38 40 60".
std::string entry(const PadPlace& pad) {
    return "rest.rix struck.rix 10 " + std::to_string(pad.note) + " " + std::to_string(pad.x) +
           " " + std::to_string(pad.y) + "\n";
}

}  // namespace

Band::Band() {
    dir_.write("stage.rix", plain_picture(320, 200, kBlackIndex));
    dir_.write("rest.rix", plain_picture(kPadWidth, kPadHeight, kRedIndex));
    dir_.write("struck.rix", plain_picture(kPadWidth, kPadHeight, kGreenIndex));
    // kReplaced is listed ahead of the pads in kPads, yet band_shows() expects bare background at
    // its middle, so the check fails if the kit draws it.
    std::string layout = ":stage.rix\n" + entry(kReplaced);
    for (const PadPlace& pad : kPads) layout += entry(pad);
    dir_.write("default.stg", fixtures::text(layout));
}

// The match is exact both ways: a pad in struck must show the struck colour, and a pad not in it
// must be at rest.
bool band_shows(const std::function<Rgb(int x, int y)>& colour_at, const Struck& struck) {
    const auto middle = [&](const PadPlace& pad) {
        return colour_at(pad.x + kPadWidth / 2, pad.y + kPadHeight / 2);
    };
    for (const PadPlace& pad : kPads) {
        if (middle(pad) != (struck.count(pad.note) != 0 ? kStruck : kResting)) return false;
    }
    return middle(kReplaced) == kBackground;
}

std::unique_ptr<ChildProcess> start_kit(const std::vector<std::string>& args,
                                        const KitSetup& setup) {
    std::vector<std::string> argv{PADSTAGE_KIT};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    options.on_terminal = setup.on_terminal;
    // The leak checker's print_suppressions=0 keeps it from listing matched suppressions among the
    // kit's own messages.
    options.environment = {
        {"JACK_DEFAULT_SERVER", setup.jack_server},
        {"PADSTAGE", setup.data_dir},
        {"PADSTAGE_MIDI", setup.midi},
        {"DISPLAY", setup.display},
        {"WAYLAND_DISPLAY", ""},
        {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" KIT_LSAN_SUPPRESSIONS}};
    return std::make_unique<ChildProcess>(argv, options);
}

// Tries the condition at once, then every 5 ms, and gives up after about 10 seconds.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kit_test
