// Loading a 20 MB, 16-track song through the driver's byte input, beside reading the same file
// into memory in one call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/base/state.h"
#include "driver/driver.h"
#include "midi/reader.h"
#include "pc/files.h"
#include "pc/sim/machine.h"

namespace {

// Times a MIDI parse fed through callbacks and a plain bulk read, both reporting bytes per second
// so that the two can be compared. They share one synthetic song, generated on first use and then
// kept on disk, while a further parsing case takes a corpus file made of very many tiny tracks.
// Setup stays ahead of the timed loops, but opening and closing the file is timed in each.
constexpr int kTracks = 16;
constexpr std::size_t kSongBytes = 20u << 20;

// Appends the low `bytes` bytes of value, highest first, as MIDI files store numbers: 480 in two
// bytes becomes 01 E0.
void put_be(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Note-on and note-off pairs under running status, with short delta times.
std::vector<std::uint8_t> track_events(int channel, std::size_t bytes) {
    std::vector<std::uint8_t> events = {0x00, static_cast<std::uint8_t>(0x90 | channel), 60, 100};
    // Each pass adds six bytes, and the margin of 8 leaves room for the end-of-track event. For
    // 1,310,712 bytes asked, 218,450 passes give 1,310,708.
    for (std::uint32_t i = 0; events.size() + 8 < bytes; ++i) {
        const auto key = static_cast<std::uint8_t>(36 + i % 48);
        // No status byte is repeated, so the second event is a note-on with velocity 0, which MIDI
        // treats as a note-off.
        events.insert(events.end(), {0x10, key, 100, 0x10, key, 0x00});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return events;
}

std::string song_path() {
    const std::filesystem::path path =
        std::filesystem::path(PADSTAGE_BINARY_DIR) / "bench" / "load_song.mid";
    // Only existence is checked, so a changed generator or size takes effect once the old file is
    // deleted.
    if (std::filesystem::exists(path)) return path.string();
    std::vector<std::uint8_t> song = {'M', 'T', 'h', 'd'};
    put_be(song, 6, 4);
    put_be(song, 1, 2);
    put_be(song, kTracks, 2);
    put_be(song, 480, 2);
    for (int t = 0; t < kTracks; ++t) {
        // The 8 bytes taken off are the chunk's tag and length, written just below.
        const auto events = track_events(t % 16, kSongBytes / kTracks - 8);
        song.insert(song.end(), {'M', 'T', 'r', 'k'});
        put_be(song, static_cast<std::uint32_t>(events.size()), 4);
        song.insert(song.end(), events.begin(), events.end());
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
    return path.string();
}

void load_song_file(benchmark::State& state, const std::string& path) {
    pc::sim::Machine machine;
    for (auto _ : state) {
        song_file = pc::dos_open(path.c_str(), "rb");
        MidiLib* song = midilib_new(show_error);
        // The callbacks must be in place before mfread runs, and song_file must already be open.
        song->slots.Mf_getc = song_getc;
        song->slots.on_header = store_header;
        mfread(song);
        std::fclose(song_file);
        benchmark::DoNotOptimize(song->tracks);
        midilib_free(&song);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void LoadThroughSongGetc(benchmark::State& state) {
    load_song_file(state, song_path());
}
BENCHMARK(LoadThroughSongGetc)->Unit(benchmark::kMillisecond);

// The corpus song of 65,535 tracks of six bytes each: the list grows at its tail.
void LoadManyTracks(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::path(PADSTAGE_CORPUS_DIR) / "midi" / "shk__empty-65535-tracks.mid";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the corpus is not there");
        return;
    }
    load_song_file(state, path.string());
}
BENCHMARK(LoadManyTracks)->Unit(benchmark::kMillisecond);

void ReadWholeFileInOneCall(benchmark::State& state) {
    const std::string path = song_path();
    const auto size = std::filesystem::file_size(path);
    // Allocated once, outside the timing, so the loop measures no buffer growth.
    std::vector<std::uint8_t> buffer(size);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, size, f));
        std::fclose(f);
        // Makes the compiler treat the buffer's contents as used.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}
BENCHMARK(ReadWholeFileInOneCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
