// How long a pass of a song lasts, worked out from its tracks as the MIDI driver is handed them
// before the pass begins: every track's events in tick order, with the tempo changes of all of
// them, to the last track's end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pc/mididrv/resident.h"
#include "pc/sim/machine.h"

namespace render {

class SongLength {
  public:
    // A song begins: the tracks seen so far are forgotten.
    void clear() { tracks_.clear(); }
    // A track's event bytes (the body of its chunk).
    void add_track(std::span<const std::uint8_t> events);
    // The length for the header's division word; nothing for SMPTE time or without tracks.
    [[nodiscard]] std::optional<pc::sim::Time> length(std::int16_t division) const;

    // Follows the MIDI driver's calls: a song's hello forgets the tracks seen, a track call adds
    // one. True on the call that says the last track has been handed over.
    bool follow(const pc::mididrv::Call& call);
    // The tracks handed over since the song's hello, with their bytes or without.
    [[nodiscard]] int track_calls() const { return track_calls_; }

  private:
    std::vector<std::vector<std::uint8_t>> tracks_;
    int track_calls_ = 0;
};

}  // namespace render
