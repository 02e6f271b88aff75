// Song objects built from byte fixtures, with slots that write every call into a log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/midilib.h"

namespace testing_song {

using Bytes = std::vector<std::uint8_t>;

// Every slot call, as text such as "on 9 36 100" or "tempo 500000 96", each prefixed by what
// `stamp` returns when it is set.
struct Recorder {
    std::vector<std::string> calls;
    std::function<std::string()> stamp;
    // What the clock_wait and synth_open slots answer.
    std::function<int(std::uint32_t)> wait_result = [](std::uint32_t) { return 0; };
    int open_result = 0;
};
Recorder& recorder();

// The text the channel slots record for a channel message.
std::string channel_text(std::uint8_t status, int first, int second);

// Owns a song object and its tracks, built from the bytes of each track chunk's body.
class Song {
  public:
    explicit Song(const std::vector<Bytes>& tracks = {});
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    MidiLib* get() { return &lib_; }
    MidiTrack& track(std::size_t index);

    void record_synth();         // the seven channel slots
    void record_clock_tempo();   // clock_tempo alone
    void record_pass_control();  // every clock slot and the synth reset, open and close
    void use_tick_clock();       // the five operations of the real clock

  private:
    MidiLib lib_{};
    std::vector<std::unique_ptr<MidiTrack>> tracks_;
    std::vector<Bytes> bodies_;
};

}  // namespace testing_song
