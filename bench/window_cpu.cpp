// padstage showing the demo band in a window on an Xvfb display started here: on a static stage
// (a song that plays no note for a minute) and with the demo song playing. Reports the process's
// CPU use over a fixed span once the window is up, with SDL's software renderer and with the
// renderer that SDL and the window pick by themselves.
//
//   bench_window [benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/virtual_display.h"
#include "tests/support/window_user.h"

namespace {

namespace fs = std::filesystem;

// Long enough for the window to settle after it appears.
constexpr auto kSettle = std::chrono::seconds(2);
constexpr auto kSpan = std::chrono::seconds(10);

// A tempo of 500000 us a quarter note at 96 ticks, then nothing until the track ends 11520
// ticks (a minute) later.
const std::string kSilentMinute(
    "MThd\0\0\0\6\0\0\0\1\0\x60"
    "MTrk\0\0\0\x0C\0\xFF\x51\3\x07\xA1\x20\xDA\0\xFF\x2F\0",
    34);

// The CPU time that process `pid` has used, all its threads together.
std::optional<std::chrono::duration<double>> cpu_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The fields after the command's name, which is in parentheses and may hold blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    double user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    return std::chrono::duration<double>((user + system) /
                                         static_cast<double>(sysconf(_SC_CLK_TCK)));
}

// Runs padstage on `song` with the demo band and notes its CPU use over kSpan.
void measure(benchmark::State& state, const fs::path& song, const char* renderer) {
    if (const std::string tool = WindowUser::missing_tool(); !tool.empty()) {
        state.SkipWithError((tool + " is not installed").c_str());
        return;
    }
    const VirtualDisplay display("1280x1024x24");
    if (display.name().empty()) {
        state.SkipWithError(display.failure().c_str());
        return;
    }
    const std::string demo = PADSTAGE_BINARY_DIR "/demo";
    ChildProcess::Options options;
    // The demo band, and a soundfont that is not there: the driver plays silently.
    options.environment = {
        {"DISPLAY", display.name()}, {"WAYLAND_DISPLAY", ""},
        {"SDL_VIDEODRIVER", "x11"},  {"SDL_RENDER_DRIVER", renderer},
        {"PADSTAGE", demo + "/"},    {"PADSTAGE_MIDI", "synth:" + demo + "/absent.sf2"}};
    double percent = 0;
    for (auto _ : state) {
        ChildProcess padstage({PADSTAGE_PROGRAM, song.string()}, options);
        if (WindowUser(display.name())
                .find_window(song.filename().string() + " - padstage - a key ends it") == 0) {
            state.SkipWithError("no window appeared");
            break;
        }
        std::this_thread::sleep_for(kSettle);
        const auto before = cpu_time(padstage.pid());
        std::this_thread::sleep_for(kSpan);
        const auto after = cpu_time(padstage.pid());
        padstage.send("q");
        const Ending ending = padstage.finish();
        if (!before || !after || ending.signalled || ending.code != 0) {
            state.SkipWithError(("padstage did not run through: " + padstage.err()).c_str());
            break;
        }
        percent = 100.0 * (*after - *before) / kSpan;
    }
    state.counters["cpu_percent"] = percent;
}

void StaticStage(benchmark::State& state, const char* renderer) {
    const fs::path song =
        fs::temp_directory_path() / ("padstage-silent-" + std::to_string(getpid()) + ".mid");
    std::ofstream(song, std::ios::binary) << kSilentMinute;
    measure(state, song, renderer);
    fs::remove(song);
}

// For comparison: the demo song, whose drums change the picture many times a second.
void DemoSong(benchmark::State& state, const char* renderer) {
    measure(state, PADSTAGE_BINARY_DIR "/demo/demo.mid", renderer);
}
BENCHMARK_CAPTURE(StaticStage, software, "software")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(StaticStage, sdl_default, "")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DemoSong, software, "software")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DemoSong, sdl_default, "")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
