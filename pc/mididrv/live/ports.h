// Choosing a MIDI port of this system, for output and input alike.
#pragma once

#include <rtmidi/RtMidi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc::mididrv {

// JACK's MIDI when a JACK server runs, else the system's own (ALSA's sequencer on Linux). When a
// server is there but cannot be reached, `unreachable` (when given) is set to JACK's reason.
[[nodiscard]] RtMidi::Api midi_api(std::string* unreachable = nullptr);

// The port whose number is `name`, else the first whose name is `name` or, failing that,
// contains it.
[[nodiscard]] std::optional<unsigned> match_port(RtMidi& ports, const std::string& name);

// Closes the port when it is done with. A JACK output is left open until the process ends (the
// server then drops it): RtMidi frees its queue before it stops the process thread that reads
// it. An input is closed at once, so that a server that waits for every client in every cycle
// (jackd --sync) is not held up for seconds by one that has gone without a word.
struct PortCloser {
    void operator()(RtMidiIn* port) const;
    void operator()(RtMidiOut* port) const;
};
template <typename Port>
using PortHandle = std::unique_ptr<Port, PortCloser>;

// The name of every port, in the order of their numbers.
[[nodiscard]] std::vector<std::string> port_names(RtMidi& ports);

}  // namespace pc::mididrv
