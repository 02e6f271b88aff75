// Render speed, side by side in one run: for each song and General MIDI soundfont, rounds that
// take turns between FluidSynth's own fast file rendering (`fluidsynth -F`) at its defaults and
// at its best settings here (`-z 4096 -o synth.cpu-cores=N`, N the usable processors up to 4:
// FluidSynth's parallel rendering, ours as well, gets slower again beyond that), and
// padstage-render making the song's sound alone and with video at the default size. Each
// command runs as a user would type it; the fastest round of each counts.
//
// Counters: the song's length, each variant's seconds, padstage-render's sound-only time over
// FluidSynth's at its defaults and at its best, and the video render as a multiple of real time.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quiet_process.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using render_test::TestBand;
using Clock = std::chrono::steady_clock;

// Short, about three minutes, about ten minutes.
const char* const kSongs[] = {"nfr__Avgvst_Gossiping.mid", "nfr__Avgvst_Plateau.mid",
                              "dwm__Misc_14000_events.mid"};
// fluid-soundfont-gm and timgm6mb-soundfont.
const char* const kSoundfonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                   "/usr/share/sounds/sf2/TimGM6mb.sf2"};
constexpr int kRounds = 3;
// A run that takes longer than this is stopped and the benchmark fails.
constexpr auto kLongestRun = std::chrono::minutes(10);

double seconds_in(const fs::path& wav) {
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    return static_cast<double>(info.frames) / info.samplerate;
}

int best_thread_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp(CPU_COUNT(&set), 1, 4);
}

struct Measured {
    double wall_s;
    double peak_mib;  // the largest resident set
};

// Runs a command with its output thrown away; its wall time and peak memory, or nothing when it
// failed or ran too long.
std::optional<Measured> measured_run(const std::vector<std::string>& command) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = start_quietly(command);
    if (pid < 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() - start > kLongestRun) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::chrono::duration<double> wall = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return Measured{wall.count(), static_cast<double>(usage.ru_maxrss) / 1024};
}

std::optional<double> timed_run(const std::vector<std::string>& command) {
    const std::optional<Measured> m = measured_run(command);
    if (!m) return std::nullopt;
    return m->wall_s;
}

enum Variant { kFluidSynthDefaults, kFluidSynthBest, kSoundOnly, kWithVideo, kVariants };
constexpr std::array<const char*, kVariants> kVariantNames = {
    "fluidsynth_default_s", "fluidsynth_best_s", "sound_only_s", "with_video_s"};

std::vector<std::string> command(Variant variant, const std::string& song,
                                 const std::string& soundfont, const fs::path& out) {
    const std::string wav = (out / "song.wav").string();
    switch (variant) {
        case kFluidSynthDefaults:
            return {"fluidsynth", "-ni", "-q", "-r", "44100", "-F", wav, soundfont, song};
        case kFluidSynthBest:
            return {"fluidsynth", "-ni",   "-q",
                    "-r",         "44100", "-z",
                    "4096",       "-o",    "synth.cpu-cores=" + std::to_string(best_thread_count()),
                    "-F",         wav,     soundfont,
                    song};
        case kSoundOnly:
            return {
                render_test::render_binary().string(), "--soundfont", soundfont, "-o", wav, song};
        default:
            return {render_test::render_binary().string(), "--soundfont", soundfont, "-o",
                    (out / "song.mp4").string(),           song};
    }
}

void BM_RenderSideBySide(benchmark::State& state) {
    const std::string song = render_test::corpus_song(kSongs[state.range(0)]);
    const std::string soundfont = kSoundfonts[state.range(1)];
    if (!fs::exists(song)) {
        state.SkipWithError("no corpus");
        return;
    }
    if (!fs::exists(soundfont)) {
        state.SkipWithError(("no soundfont " + soundfont).c_str());
        return;
    }
    const TestBand band;
    setenv("PADSTAGE", band.dir().c_str(), 1);
    std::array<double, kVariants> best;
    best.fill(std::numeric_limits<double>::infinity());
    double song_seconds = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int v = 0; v < kVariants; ++v) {
                const auto variant = static_cast<Variant>(v);
                const std::optional<double> wall =
                    timed_run(command(variant, song, soundfont, band.dir()));
                if (!wall) {
                    state.SkipWithError((std::string(kVariantNames[v]) + " failed").c_str());
                    return;
                }
                best[v] = std::min(best[v], *wall);
                if (variant == kSoundOnly) song_seconds = seconds_in(band.dir() / "song.wav");
            }
        }
    }
    state.SetLabel(fs::path(song).filename().string() + ", " +
                   fs::path(soundfont).filename().string());
    state.counters["song_s"] = song_seconds;
    for (int v = 0; v < kVariants; ++v) state.counters[kVariantNames[v]] = best[v];
    state.counters["sound_vs_default"] = best[kSoundOnly] / best[kFluidSynthDefaults];
    state.counters["sound_vs_best"] = best[kSoundOnly] / best[kFluidSynthBest];
    state.counters["video_x_real_time"] = song_seconds / best[kWithVideo];
}

BENCHMARK(BM_RenderSideBySide)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The scaling curve: the 10-minute song's sound with FluidR3 on 1, 2, 4, 8 and 15 threads, in
// rounds taking turns with FluidSynth's own rendering on as many (`-z 4096`, its best buffer).
constexpr std::array<int, 5> kCurveThreads = {1, 2, 4, 8, 15};

void BM_ThreadCurve(benchmark::State& state) {
    const std::string song = render_test::corpus_song(kSongs[2]);
    const std::string soundfont = kSoundfonts[0];
    if (!fs::exists(song) || !fs::exists(soundfont)) {
        state.SkipWithError("no corpus or no soundfont");
        return;
    }
    const TestBand band;
    setenv("PADSTAGE", band.dir().c_str(), 1);
    const std::string wav = (band.dir() / "song.wav").string();
    std::array<double, kCurveThreads.size()> ours, theirs;
    ours.fill(std::numeric_limits<double>::infinity());
    theirs.fill(std::numeric_limits<double>::infinity());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < kCurveThreads.size(); ++i) {
                const std::string n = std::to_string(kCurveThreads[i]);
                const std::optional<double> a =
                    timed_run({render_test::render_binary().string(), "--threads", n, "--soundfont",
                               soundfont, "-o", wav, song});
                const std::optional<double> b =
                    timed_run({"fluidsynth", "-ni", "-q", "-r", "44100", "-z", "4096", "-o",
                               "synth.cpu-cores=" + n, "-F", wav, soundfont, song});
                if (!a || !b) {
                    state.SkipWithError("a render failed");
                    return;
                }
                ours[i] = std::min(ours[i], *a);
                theirs[i] = std::min(theirs[i], *b);
            }
        }
    }
    for (std::size_t i = 0; i < kCurveThreads.size(); ++i) {
        const std::string n = std::to_string(kCurveThreads[i]);
        state.counters["ours_" + n + "_s"] = ours[i];
        state.counters["fluidsynth_" + n + "_s"] = theirs[i];
        state.counters["speed_up_" + n] = ours[0] / ours[i];
    }
}

BENCHMARK(BM_ThreadCurve)->Iterations(1)->Unit(benchmark::kSecond);

// Video at each size and format: the three-minute song (and the ten-minute one at 4K, for its
// memory) to MP4 at the default size, 1920 x 1080 and 3840 x 2160, and to WebM at the default
// size; three passes of the ten-minute song (half an hour) at the default size, for the memory;
// and with transparency (--alpha) to ProRes, VP9 and FFV1. Counters: the render as a multiple
// of real time, the peak memory, the file's size and its megabytes a minute of video (for WebM,
// its size over the default MP4's).
struct VideoCase {
    const char* name;
    int song;  // in kSongs
    std::vector<std::string> options;
    const char* file;
};
const VideoCase kVideoCases[] = {
    {"mp4_default", 1, {}, "v.mp4"},
    {"mp4_1920x1080", 1, {"--size=1920x1080"}, "v.mp4"},
    {"mp4_3840x2160", 1, {"--size=3840x2160"}, "v.mp4"},
    {"mp4_3840x2160_10min", 2, {"--size=3840x2160"}, "v.mp4"},
    {"webm_default", 1, {}, "v.webm"},
    {"mp4_default_30min", 2, {"--passes=3"}, "v.mp4"},
    {"mov_alpha", 1, {"--alpha"}, "v.mov"},
    {"webm_alpha", 1, {"--alpha"}, "v.webm"},
    {"mkv_alpha", 1, {"--alpha"}, "v.mkv"},
};

void BM_VideoSizesAndFormats(benchmark::State& state) {
    const VideoCase& c = kVideoCases[state.range(0)];
    const std::string song = render_test::corpus_song(kSongs[c.song]);
    if (!fs::exists(song) || !fs::exists(kSoundfonts[0])) {
        state.SkipWithError("no corpus or no soundfont");
        return;
    }
    const TestBand band;
    setenv("PADSTAGE", band.dir().c_str(), 1);
    const auto render = [&](const std::vector<std::string>& options, const std::string& file) {
        std::vector<std::string> command = {render_test::render_binary().string(), "--soundfont",
                                            kSoundfonts[0], "-o", (band.dir() / file).string()};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(song);
        return measured_run(command);
    };
    std::optional<Measured> best;
    for (auto _ : state) {
        const std::optional<Measured> m = render(c.options, c.file);
        if (!m) {
            state.SkipWithError("the render failed");
            return;
        }
        if (!best || m->wall_s < best->wall_s) best = m;
    }
    const double bytes = static_cast<double>(fs::file_size(band.dir() / c.file));
    std::vector<std::string> passes;
    for (const std::string& o : c.options)
        if (o.starts_with("--passes")) passes.push_back(o);
    const std::optional<Measured> sound = render(passes, "song.wav");
    if (!sound) {
        state.SkipWithError("the sound render failed");
        return;
    }
    const double song_seconds = seconds_in(band.dir() / "song.wav");
    state.SetLabel(c.name);
    state.counters["x_real_time"] = song_seconds / best->wall_s;
    state.counters["peak_mib"] = best->peak_mib;
    state.counters["file_mib"] = bytes / (1 << 20);
    state.counters["mib_per_minute"] = bytes / (1 << 20) / (song_seconds / 60);
    if (std::string(c.file).ends_with(".webm")) {
        if (!render({}, "v.mp4")) return state.SkipWithError("the MP4 render failed");
        state.counters["size_vs_mp4"] =
            bytes / static_cast<double>(fs::file_size(band.dir() / "v.mp4"));
    }
}

BENCHMARK(BM_VideoSizesAndFormats)
    ->DenseRange(0, static_cast<int>(std::size(kVideoCases)) - 1)
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
