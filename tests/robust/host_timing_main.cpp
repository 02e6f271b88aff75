// Plays a generated song on the host PC and compares the wall-clock times at which the MIDI
// driver got its note-ons with the song's own times. Prints the largest drift.
// Usage: robust_host_timing SONG_FILE_TO_WRITE   (keys from standard input end the program)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "driver/driver.h"
#include "pc/host/machine.h"
#include "pc/mididrv/recording.h"
#include "pc/mididrv/resident.h"

namespace {

constexpr int kNotes = 41;                       // one every half second: 20 seconds
constexpr double kNoteSeconds = 0.5;             // 500000 us a quarter note, one note a quarter
constexpr double kUnitsPerSecond = 1.193182e12;  // the driver's time units

void write_song(const char* path) {
    // A tempo, then note-on, 48 ticks, note-off, 48 ticks, again and again.
    std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00};
    for (int i = 0; i < kNotes; ++i)
        track.insert(track.end(), {0x99, 0x24, 0x64, 0x30, 0x89, 0x24, 0x00, 0x30});
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::ofstream out(path, std::ios::binary);
    const unsigned char head[] = {'M', 'T', 'h', 'd', 0,   0,   0,   6,   0, 0,
                                  0,   1,   0,   96,  'M', 'T', 'r', 'k', 0, 0};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.put(static_cast<char>(track.size() >> 8)).put(static_cast<char>(track.size() & 0xFF));
    out.write(reinterpret_cast<const char*>(track.data()),
              static_cast<std::streamsize>(track.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    write_song(argv[1]);
    auto recording = std::make_unique<pc::mididrv::Recording>();
    pc::mididrv::Recording* seen = recording.get();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::vector<double> note_ons;
    {
        pc::host::Machine machine;
        pc::mididrv::Resident driver(
            std::move(recording),
            {pc::mididrv::kDefaultVector, [start] {
                 const auto ns = std::chrono::steady_clock::now() - start;
                 return static_cast<pc::mididrv::Time>(std::chrono::duration<double>(ns).count() *
                                                       kUnitsPerSecond);
             }});
        char* args[] = {argv[0], argv[1], nullptr};
        status = program_main(2, args);
        for (const auto& b : seen->bytes())
            if (b.value == 0x99) note_ons.push_back(static_cast<double>(b.time) / kUnitsPerSecond);
    }
    if (note_ons.size() < kNotes) {
        std::printf("only %zu of %d note-ons arrived\n", note_ons.size(), kNotes);
        return 1;
    }
    const double span = note_ons[kNotes - 1] - note_ons[0];
    const double expected = (kNotes - 1) * kNoteSeconds;
    const double drift = (span - expected) / expected * 100.0;
    double worst = 0;
    for (int i = 0; i < kNotes; ++i) {
        const double off = note_ons[i] - note_ons[0] - i * kNoteSeconds;
        worst = std::max(worst, off < 0 ? -off : off);
    }
    std::printf("song time %.3f s, wall time %.3f s, drift %+.3f%%, worst note %.1f ms off\n",
                expected, span, drift, worst * 1000);
    return status == 0 && (drift < 1.0 && drift > -1.0) ? 0 : 1;
}
