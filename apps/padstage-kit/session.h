// The live session: the band on the screen, every message from the input played as padstage
// plays a song's messages (its pads, its drum filter, its MIDI driver), until a key or a break.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "apps/padstage-kit/latency.h"
#include "apps/padstage-kit/midi_input.h"
#include "apps/padstage-kit/recording.h"
#include "midi/midilib.h"
#include "pc/host/machine.h"

namespace kit {

class Session {
  public:
    // `recording` may be null; `trace` too (lines "MICROSECONDS in HEX BYTES" and
    // "MICROSECONDS frame").
    Session(pc::host::Machine& machine, MidiInput& input, SessionRecording* recording,
            std::FILE* trace);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Shows the band of the layout and plays until a key is pressed or a break comes.
    void run(const char* band);
    // "N messages; input to frame ...; input to synthesizer ..."
    [[nodiscard]] std::string report() const;

  private:
    void play(const Arrival& message);
    void frame_shown(Clock::time_point shown);

    pc::host::Machine& machine_;
    MidiInput& input_;
    SessionRecording* recording_;
    std::FILE* trace_;
    MidiLib* song_ = nullptr;  // no tracks: what the MIDI driver's opening needs
    std::size_t messages_ = 0;
    std::vector<Clock::time_point> on_screen_soon_;  // arrivals of pad changes not yet shown
    Latencies to_frame_, to_synth_;
};

}  // namespace kit
