// A song's schedule worked out from the file alone, independently of the program, for tests and
// benchmarks: every event of the song in the order a play pass takes them, and the timer
// interrupt (counted from the clock's start) at which each goes out.
//
// The clock's model: the timer raised to a divisor of 9944 interrupts about 120 times a second,
// and every interrupt counts 8334 microseconds; once more microseconds are pending than a tick
// lasts, whole ticks turn over. A tick lasts 4800 microseconds until a tempo sets it to
// tempo / division (for a song counted in quarter notes), or 1,000,000 / (frames × ticks) for a
// song counted in SMPTE frames, whose tempo changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace test_support {

inline constexpr std::uint32_t kRaisedTimerDivisor = 9944;
inline constexpr std::uint32_t kCountedUsPerInterrupt = 8334;
inline constexpr std::uint32_t kStartTickUs = 4800;
inline constexpr std::uint32_t kTimerInputHz = 1'193'182;

// The time of an interrupt since the clock's start, in microseconds.
[[nodiscard]] double interrupt_us(std::uint64_t interrupt);

using Bytes = std::vector<std::uint8_t>;

struct SongFile {
    std::int16_t division = 0;
    std::vector<Bytes> tracks;  // the bodies of the MTrk chunks, cut at the file's end
};

// Nothing when the file does not begin with a header chunk.
[[nodiscard]] std::optional<SongFile> read_song_file(const std::filesystem::path& path);

struct SongEvent {
    std::uint64_t tick = 0;
    std::size_t track = 0;
    std::optional<std::uint32_t> tempo;  // a Set Tempo event
    Bytes message;                       // a channel message; empty for every other event
};

// Every event, by tick and then by track, read as the player reads track bytes: running status
// after any status byte, bytes missing at the end taken as 0.
[[nodiscard]] std::vector<SongEvent> song_events(const SongFile& song);

struct DueMessage {
    std::uint64_t interrupt;
    Bytes message;
};

struct Schedule {
    std::vector<DueMessage> messages;  // every channel message, in the order they go out
    std::uint64_t last_interrupt = 0;  // of the song's last event of any kind
};

// Nothing when some event lies beyond `most_interrupts`.
[[nodiscard]] std::optional<Schedule> schedule(const SongFile& song, std::uint64_t most_interrupts);

// Whether the synthesizer output passes a message on: drum notes outside 27 to 87 it drops.
[[nodiscard]] bool reaches_the_driver(const Bytes& message);

}  // namespace test_support
