/*
 * Defines the shared globals with their start values; program_reset() assigns the same values
 * again, so change both together.
 */
#include "driver/base/state.h"

std::FILE* song_file = nullptr;
std::int16_t song_division = 0;
std::uint16_t graphics_on = 0;
std::uint16_t break_requested = 0;
std::uint16_t stop_requested = 0;

std::uint16_t tracks_active = 1;

pc::FarPtr saved_timer_vector{};
std::atomic<std::uint32_t> pending_us{0};
std::atomic<std::uint32_t> elapsed_ticks{0};
std::atomic<std::uint32_t> tick_us{START_TICK_US};

pc::FarPtr um_entry{};

char background_name[NAME_MAX_CHARS + 1] = "";
