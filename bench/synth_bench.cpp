// The synthesizer behind the resident MIDI driver: bytes through function 16, and rendering a
// real song offline beside FluidSynth's own fast rendering of the same file.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/mididrv/fluid/soundfont.h"
#include "pc/mididrv/offline/offline_synth.h"
#include "pc/mididrv/resident.h"
#include "pc/resident.h"
#include "pc/sim/machine.h"
#include "synth_song.h"

namespace {

constexpr int kRate = 44100;
const std::string kSong = std::string(PADSTAGE_CORPUS_DIR) + "/midi/midly__CrabRave.mid";

// Each byte is a separate far call with the function number in ax and the byte in cx, so a
// three-byte message costs three calls.
void call_byte(pc::FarPtr entry, std::uint8_t byte) {
    pc::Registers regs;
    regs.ax = 16;
    regs.cx = byte;
    pc::far_call(entry, regs);
}

// Marks the benchmark as skipped itself, but SkipWithError does not leave the function, so a
// caller must return when this gives false.
bool ready(benchmark::State& state, const std::string& soundfont) {
    if (soundfont.empty()) {
        state.SkipWithError("no General MIDI soundfont installed");
        return false;
    }
    return true;
}

// Note-ons, note-offs and controller changes on all channels, time standing still (so the
// synthesizer's voices are never freed by rendering: its worst case). Argument 0 puts no
// synthesizer behind the driver, to show the driver's own share.
void BM_BytesThroughFunction16(benchmark::State& state) {
    const std::string soundfont = pc::mididrv::find_soundfont();
    const bool synthesizer = state.range(0) == 1;
    // The soundfont matters only with the synthesizer, so the run of the driver alone also works
    // where none is installed.
    if (synthesizer && !ready(state, soundfont)) return;
    pc::sim::Machine machine;
    std::unique_ptr<pc::mididrv::Output> output;
    if (synthesizer)
        output = std::make_unique<pc::mididrv::OfflineSynth>(soundfont, kRate);
    else
        output = std::make_unique<pc::mididrv::SilentOutput>();
    pc::mididrv::Resident driver(std::move(output), {});
    std::vector<std::uint8_t> stream;
    for (int channel = 0; channel < 16; ++channel) {
        const auto c = static_cast<std::uint8_t>(channel);
        // Channel 3 gives 0x93 60 100, 0xB3 7 100, 0x83 60 0. Every message carries its own status
        // byte, and each note-on is released before the next channel's block. Nine bytes on 16
        // channels make a stream of 144 bytes.
        const std::uint8_t block[] = {static_cast<std::uint8_t>(0x90 | c), 60, 100,
                                      static_cast<std::uint8_t>(0xB0 | c), 7,  100,
                                      static_cast<std::uint8_t>(0x80 | c), 60, 0};
        stream.insert(stream.end(), std::begin(block), std::end(block));
    }
    for (auto _ : state) {
        for (std::uint8_t b : stream) call_byte(driver.entry(), b);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
    state.SetLabel(synthesizer ? "into the synthesizer" : "driver alone");
}
BENCHMARK(BM_BytesThroughFunction16)->Arg(1)->Arg(0);

void report_song(benchmark::State& state, double song_seconds) {
    state.counters["song_s"] = song_seconds;
    // A rate counter is divided by the measured time: ten passes of a 200-second song in 4 seconds
    // show 2000 / 4 = 500 times real time.
    state.counters["x_realtime"] = benchmark::Counter(
        song_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The song's messages through the driver into the offline synthesizer, in machine time, the
// sound taken 60 times a second as a video render would.
void BM_SongThroughTheDriver(benchmark::State& state) {
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (!ready(state, soundfont)) return;
    const TimedSong song = read_song_messages(kSong);
    if (song.messages.empty()) {
        state.SkipWithError("the song is not in the corpus");
        return;
    }
    pc::sim::Machine machine;
    pc::mididrv::Time now = 0;
    auto owned = std::make_unique<pc::mididrv::OfflineSynth>(soundfont, kRate);
    // The driver takes over ownership below, but moving the pointer does not move the object, so
    // this reference stays good for as long as the driver keeps it.
    pc::mididrv::OfflineSynth& synth = *owned;
    // The clock reads `now` by reference, so the driver sees whatever time the loop below has set
    // last. `now` is declared before the driver and so outlives it.
    pc::mididrv::Resident driver(std::move(owned),
                                 {pc::mididrv::kDefaultVector, [&now] { return now; }});
    const auto units = [](double seconds) {
        return static_cast<pc::mididrv::Time>(seconds * pc::sim::kUnitsPerSecond);
    };
    for (auto _ : state) {
        // The synthesizer is kept from one iteration to the next, so each pass starts where the
        // sound already rendered ends: after 441000 frames, at 10 seconds. Starting again from
        // zero would ask for time that is already past.
        const pc::mididrv::Time start = units(static_cast<double>(synth.frames()) / kRate);
        pc::mididrv::Time next_frame = start;
        for (const TimedMessage& m : song.messages) {
            now = start + units(m.seconds);
            // The picture frames due up to the message are rendered before its bytes go in. A
            // first message at 0.05 s comes after the frames at 0, 1/60, 2/60 and 3/60 s.
            for (; next_frame <= now; next_frame += units(1.0 / 60))
                benchmark::DoNotOptimize(synth.render_until(next_frame));
            for (std::uint8_t b : m.bytes) call_byte(driver.entry(), b);
        }
        // The song's length runs to its last event of any kind, which may come after the last
        // message, so the remaining sound is rendered too.
        benchmark::DoNotOptimize(synth.render_until(start + units(song.seconds)));
    }
    report_song(state, song.seconds);
}
BENCHMARK(BM_SongThroughTheDriver)->Unit(benchmark::kMillisecond);

// FluidSynth's own player and file renderer (as its fast rendering does), writing raw samples
// to nowhere.
void BM_SongThroughFluidSynthFastRender(benchmark::State& state) {
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (!ready(state, soundfont)) return;
    if (!std::filesystem::exists(kSong)) {
        state.SkipWithError("the song is not in the corpus");
        return;
    }
    double song_seconds = 0;
    for (auto _ : state) {
        // Settings, synthesizer, player and renderer are made anew in each iteration, because a
        // player is used up once it has reached the song's end. Apart from the soundfont's
        // loading, this setup is timed.
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        // The player's clock follows the samples rendered instead of the system timer, which lets
        // the song run as fast as it can be rendered.
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        fluid_settings_setstr(settings, "audio.file.name", "/dev/null");
        fluid_settings_setstr(settings, "audio.file.type", "raw");
        fluid_synth_t* synth = new_fluid_synth(settings);
        state.PauseTiming();
        fluid_synth_sfload(synth, soundfont.c_str(), 1);
        state.ResumeTiming();
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add(player, kSong.c_str());
        fluid_file_renderer_t* renderer = new_fluid_file_renderer(synth);
        fluid_player_play(player);
        std::int64_t blocks = 0;
        // Each call renders one period and thereby moves the player on; the loop ends with the
        // song or at the first block that fails.
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
            if (fluid_file_renderer_process_block(renderer) != FLUID_OK) break;
            ++blocks;
        }
        int period = 64;
        fluid_settings_getint(settings, "audio.period-size", &period);
        // The length comes from the sound rendered: 689 blocks of 64 frames are 44096 frames,
        // almost one second.
        song_seconds = static_cast<double>(blocks * period) / kRate;
        // Torn down in reverse order of creation, since the renderer and the player use the
        // synthesizer, and it uses the settings.
        delete_fluid_file_renderer(renderer);
        delete_fluid_player(player);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    report_song(state, song_seconds);
}
BENCHMARK(BM_SongThroughFluidSynthFastRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
