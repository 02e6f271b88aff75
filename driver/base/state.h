// The program's state: every global variable of the program's modules, declared together, and
// the one reset that puts them as they stand when the program starts. The pad table stays
// private to pads/; the reset empties it with pads_free_all().
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "pc/memory.h"

// Layout words and the background name hold at most this many characters.
inline constexpr int NAME_MAX_CHARS = 19;

// Driver: the song file, open while the song is read; the header's division word; set once the
// play pass has entered graphics mode. Set by the Ctrl-Break handler: the clock's wait gives up
// while stop_requested is set.
extern std::FILE* song_file;
extern std::int16_t song_division;
extern std::uint16_t graphics_on;
extern std::uint16_t break_requested;
extern std::uint16_t stop_requested;

// Player: 1 while some track is still playing.
extern std::uint16_t tracks_active;

// Tick clock: the timer vector it replaced, and the counts it shares with the interrupt handler,
// which may run on another thread of the host.
extern pc::FarPtr saved_timer_vector;
extern std::atomic<std::uint32_t> pending_us;
extern std::atomic<std::uint32_t> elapsed_ticks;
extern std::atomic<std::uint32_t> tick_us;
// The tick length before a song sets a tempo.
inline constexpr std::uint32_t START_TICK_US = 4800;

// Synthesizer output: the resident driver's entry, found again at every pass.
extern pc::FarPtr um_entry;

// Screen: the background picture's name, empty until the layout names one.
extern char background_name[NAME_MAX_CHARS + 1];

// Every global as at program start, the song file closed and the pad table emptied (its pictures
// released) if an earlier run in this process left them.
void program_reset();
