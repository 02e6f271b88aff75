// Decoding throughput: a generated song of about 32 MB played through dispatch_due with slots
// that do nothing and no clock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "driver/base/state.h"
#include "midi/midilib.h"
#include "player/decode.h"
#include "player/play.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTracks = 4;
constexpr std::size_t kTrackBytes = 8u << 20;

void no_op3(int, int, int) {}
void no_op2(int, int) {}
void no_tempo(std::uint32_t, std::int16_t) {}

// One track of a typical event mix: running-status notes, controllers, bends, programs, tempo
// changes, system exclusive and text events.
Bytes make_track(std::uint64_t& events) {
    Bytes t;
    // The size is checked only before a round, and the longest round adds 55 bytes (20, then 10,
    // then 25), so 64 spare bytes prevent a reallocation.
    t.reserve(kTrackBytes + 64);
    for (std::uint32_t i = 0; t.size() < kTrackBytes; ++i) {
        const auto key = static_cast<std::uint8_t>(36 + i % 48);
        // The second note has no status byte: it runs on under 0x99.
        t.insert(t.end(), {0x00, 0x99, key, 0x64, 0x00, static_cast<std::uint8_t>(key + 1), 0x50});
        // The delta 0x81 0x10 is 1 * 128 + 16 = 144 ticks; with the controller's 5, a round lasts
        // 149.
        t.insert(t.end(), {0x81, 0x10, 0x89, key, 0x00});
        t.insert(t.end(), {0x05, 0xB0, 0x07, static_cast<std::uint8_t>(i & 0x7F)});
        t.insert(t.end(), {0x00, 0xE0, 0x00, 0x40});
        events += 5;
        if (i % 16 == 0) {
            t.insert(t.end(), {0x00, 0xC3, static_cast<std::uint8_t>(i & 0x7F)});
            // 0x07A120 is 500000 microseconds a quarter note, or 120 beats a minute.
            t.insert(t.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
            events += 2;
        }
        if (i % 64 == 0) {
            t.insert(t.end(), {0x00, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00,
                               0x41, 0xF7});
            t.insert(t.end(), {0x00, 0xFF, 0x01, 0x08, 'b', 'e', 'n', 'c', 'h', 'i', 'n', 'g'});
            events += 2;
        }
    }
    // No end-of-track event is written, so the length stored in MidiTrack is what marks the end.
    return t;
}

// Owns the bytes that the track list points into: lib points to tracks, and each track into its
// body. Neither vector may grow once the constructor has linked them, and a copy would still point
// into the original.
struct GeneratedSong {
    std::vector<Bytes> bodies;
    std::vector<MidiTrack> tracks;
    MidiLib lib{};
    std::uint64_t events = 0;
    std::uint64_t bytes = 0;

    GeneratedSong() {
        // make_track depends on nothing but its own counter, so the four tracks are identical and
        // their events fall on the same ticks.
        for (int i = 0; i < kTracks; ++i) bodies.push_back(make_track(events));
        tracks.resize(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            tracks[i].data = bodies[i].data();
            tracks[i].length = static_cast<std::uint32_t>(bodies[i].size());
            tracks[i].next = i + 1 < kTracks ? &tracks[i + 1] : nullptr;
            bytes += bodies[i].size();
        }
        lib.tracks = tracks.data();
        MidiSlots& s = lib.slots;
        s.synth_note_on = s.synth_note_off = s.synth_key_pressure = no_op3;
        s.synth_control = s.synth_pitch_bend = no_op3;
        s.synth_program = s.synth_channel_pressure = no_op2;
        s.clock_tempo = no_tempo;
    }
};

void BM_DecodeWholeSong(benchmark::State& state) {
    // Static, so that the song is built once although the library may call this function several
    // times to settle the iteration count.
    static GeneratedSong song;
    for (auto _ : state) {
        play_pass(&song.lib);  // without a wait slot the pass only rewinds the tracks
        // Any nonzero value lets the loop start. Passing the song's own next_time as the current
        // time makes the next event due at once, so no time is spent waiting.
        tracks_active = 1;
        while (tracks_active != 0) dispatch_due(&song.lib, song.lib.next_time);
        benchmark::DoNotOptimize(song.lib.next_time);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.bytes));
    state.counters["events/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * song.events), benchmark::Counter::kIsRate);
    state.counters["song_MB"] = static_cast<double>(song.bytes) / 1e6;
}
BENCHMARK(BM_DecodeWholeSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
