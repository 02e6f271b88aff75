// Writing a Standard MIDI File of format 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace song {

using Tick = std::uint32_t;

// One track's events at absolute times; written in time order, note-offs first at equal times.
class Track {
  public:
    explicit Track(const std::string& name);
    void tempo(Tick at, double beats_per_minute);
    void time_signature(Tick at, int numerator, int denominator_power);
    void program(Tick at, int channel, int program);
    void controller(Tick at, int channel, int number, int value);
    void note(Tick at, Tick length, int channel, int key, int velocity);
    // The track's events in time order, ending with the end of track.
    [[nodiscard]] std::vector<std::uint8_t> events() const;

  private:
    struct Event {
        Tick at;
        int order;  // 0 meta, 1 note-off, 2 set-up, 3 note-on
        std::vector<std::uint8_t> bytes;
    };
    void add(Tick at, int order, std::vector<std::uint8_t> bytes);
    std::vector<Event> events_;
};

// The whole file: header with `division` ticks a quarter note, then the tracks.
[[nodiscard]] std::vector<std::uint8_t> midi_file(const std::vector<Track>& tracks, int division);

}  // namespace song
