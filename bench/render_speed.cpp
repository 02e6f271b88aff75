// Render speed as a multiple of real time: FluidSynth rendering a song straight to a WAV file
// as fast as it can, and padstage-render making the same song's sound alone and with video at
// the default size, with the same soundfont.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "pc/mididrv/soundfont.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using render_test::TestBand;

// Two typical songs of three minutes, and a shorter one with a busy drum part.
const char* const kSongs[] = {"nfr__Avgvst_LettingGo.mid", "nfr__Avgvst_Plateau.mid",
                              "dwm__gfr66-h-jwhc.mid"};

double seconds_in(const fs::path& wav) {
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    return static_cast<double>(info.frames) / info.samplerate;
}

bool usable(benchmark::State& state, const std::string& song, const std::string& soundfont) {
    if (!fs::exists(song))
        state.SkipWithError("no corpus");
    else if (soundfont.empty())
        state.SkipWithError("no soundfont");
    else
        return true;
    return false;
}

void report(benchmark::State& state, double song_seconds, double wall_seconds) {
    state.SetIterationTime(wall_seconds);
    state.counters["song_s"] = song_seconds;
    state.counters["x_real_time"] = song_seconds / wall_seconds;
}

// FluidSynth's player with its file renderer, which renders as fast as it can.
void BM_FluidSynthFastRender(benchmark::State& state) {
    const std::string song = render_test::corpus_song(kSongs[state.range(0)]);
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (!usable(state, song, soundfont)) return;
    const fs::path wav = fs::temp_directory_path() / "bench-fluidsynth.wav";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setstr(settings, "audio.file.name", wav.c_str());
        fluid_settings_setstr(settings, "audio.file.type", "wav");
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        fluid_settings_setnum(settings, "synth.sample-rate", 44100);
        fluid_synth_t* synth = new_fluid_synth(settings);
        fluid_synth_sfload(synth, soundfont.c_str(), 1);
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add(player, song.c_str());
        fluid_file_renderer_t* renderer = new_fluid_file_renderer(synth);
        fluid_player_play(player);
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING &&
               fluid_file_renderer_process_block(renderer) == FLUID_OK) {
        }
        delete_fluid_file_renderer(renderer);
        delete_fluid_player(player);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        report(state, seconds_in(wav), wall.count());
    }
    fs::remove(wav);
}

// One pass of the song through padstage-render, to `output`.
void render(benchmark::State& state, const std::string& output) {
    const std::string song = render_test::corpus_song(kSongs[state.range(0)]);
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (!usable(state, song, soundfont)) return;
    const TestBand band("bench");
    const fs::path out = band.dir() / output;
    const fs::path wav = band.dir() / "length.wav";
    // The song's length on the machine, from a run that writes its sound.
    if (render_test::run_render({"--soundfont", soundfont, "-o", wav.string(), song}, band.dir())
            .status != 0)
        state.SkipWithError("padstage-render failed");
    const double song_seconds = seconds_in(wav);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const render_test::Result r = render_test::run_render(
            {"--soundfont", soundfont, "-o", out.string(), song}, band.dir());
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        if (r.status != 0) state.SkipWithError(r.err.c_str());
        report(state, song_seconds, wall.count());
    }
}

void BM_RenderAudioOnly(benchmark::State& state) {
    render(state, "song.wav");
}
void BM_RenderWithVideo(benchmark::State& state) {
    render(state, "song.mp4");
}

constexpr int kLast = static_cast<int>(std::size(kSongs)) - 1;
BENCHMARK(BM_FluidSynthFastRender)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAudioOnly)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWithVideo)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
