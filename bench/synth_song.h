// A Standard MIDI File as a timed list of channel messages, for feeding synthesizers in benches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TimedMessage {
    double seconds;
    std::vector<std::uint8_t> bytes;
};

struct TimedSong {
    std::vector<TimedMessage> messages;  // every track's channel messages in time order
    double seconds = 0;                  // up to the last event of any kind
};

// Empty when the file cannot be read.
TimedSong read_song_messages(const std::string& path);
