// The live session: the band on the screen, every message from the input played as padstage
// plays a song's messages (its pads, its drum filter, its MIDI driver), until a key or a break.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/arrival.h"
#include "kit/latency.h"
#include "kit/recording.h"
#include "midi/midilib.h"

namespace kit {

// What the session sees of its machine: every frame shown, with its time on the Clock.
using FrameHook = std::function<void(Clock::time_point shown)>;
using FrameHookSetter = std::function<void(FrameHook)>;

class Session {
  public:
    // `recording` may be null; `trace` too (lines "MICROSECONDS in HEX BYTES" and
    // "MICROSECONDS frame").
    Session(FrameHookSetter frames, MessageSource& input, SessionRecording* recording,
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

    FrameHookSetter frames_;
    MessageSource& input_;
    SessionRecording* recording_;
    std::FILE* trace_;
    MidiLib* song_ = nullptr;  // no tracks: what the MIDI driver's opening needs
    std::size_t messages_ = 0;
    std::vector<Clock::time_point> on_screen_soon_;  // arrivals of pad changes not yet shown
    Latencies to_frame_, to_synth_;
};

}  // namespace kit
