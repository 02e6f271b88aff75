/*
 * Turns a song's ticks into seconds by walking its events in order with a running time.
 */
#include "synth_song.h"

#include "tests/support/song_schedule.h"

TimedSong read_song_messages(const std::string& path) {
    const auto file = test_support::read_song_file(path);
    // Songs counted in SMPTE frames are not read.
    if (!file || file->division <= 0) return {};
    const double division = file->division;
    TimedSong song;
    double seconds = 0;
    std::uint64_t last_tick = 0;
    double tick_seconds = 500000e-6 / division;
    for (test_support::SongEvent& e : test_support::song_events(*file)) {
        // The stretch before an event is counted at the old tempo, so a tempo change takes effect
        // only from its own tick on.
        seconds += static_cast<double>(e.tick - last_tick) * tick_seconds;
        last_tick = e.tick;
        if (e.tempo) tick_seconds = *e.tempo * 1e-6 / division;
        if (!e.message.empty()) song.messages.push_back({seconds, std::move(e.message)});
    }
    song.seconds = seconds;
    return song;
}
