// Reading back a session's Standard MIDI File: its one track's channel messages with their
// times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kit_test {

struct Event {
    std::uint32_t tick = 0;  // from the start of the track
    std::vector<std::uint8_t> bytes;
};

struct SongFile {
    int format = -1, tracks = 0, division = 0;
    std::uint32_t tempo_us = 0;  // the last tempo set
    std::vector<Event> events;   // channel messages, whole, in file order
    bool ends_properly = false;  // the track closes with an end of track, filling its chunk
    std::uint32_t end_tick = 0;  // the time of the end of track
};

// Throws std::runtime_error for a file that is not a well-formed one-track file.
[[nodiscard]] SongFile read_song_file(const std::filesystem::path& path);
// The temporary file beside `path` (.NAME.XXXXXX) that a session still going on writes, for the
// recording of `path`; empty when there is none.
[[nodiscard]] std::filesystem::path being_kept(const std::filesystem::path& path);
// The messages of the recording of `path` that is still being kept, in its temporary file; 0
// while it is not yet a whole file.
[[nodiscard]] std::size_t events_so_far(const std::filesystem::path& path);

}  // namespace kit_test
