/*
 * Picks the MIDI system by asking for a JACK server, and looks ports up in RtMidi's current list.
 * A port number therefore holds only while that list stays the same. How a port ends depends on
 * its direction and the API it reports itself.
 */
#include "pc/mididrv/live/ports.h"

#include <charconv>
#include <mutex>
#include <vector>

#include "pc/mididrv/live/jack.h"

namespace pc::mididrv {
namespace {

std::optional<unsigned> as_number(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "2x" stops at the x and counts as a name, as do "-1" and a
    // number too large for unsigned.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Never destroyed, not even by the exit's own clean-up.
void keep_until_exit(RtMidiOut* port) {
    static std::mutex mutex;
    // Allocated and never deleted, so no static destructor runs for the list.
    static auto& open_until_exit = *new std::vector<RtMidiOut*>();
    std::lock_guard lock(mutex);
    open_until_exit.push_back(port);
}

}  // namespace

void PortCloser::operator()(RtMidiIn* port) const {
    delete port;
}

void PortCloser::operator()(RtMidiOut* port) const {
    if (port->getCurrentApi() == RtMidi::UNIX_JACK) {
        keep_until_exit(port);
    } else {
        delete port;
    }
}

RtMidi::Api midi_api(std::string* unreachable) {
    const JackAnswer jack = ask_jack_server();
    if (unreachable != nullptr) *unreachable = jack.unreachable;
    return jack.running ? RtMidi::UNIX_JACK : RtMidi::UNSPECIFIED;
}

std::optional<unsigned> match_port(RtMidi& ports, const std::string& name) {
    const unsigned count = ports.getPortCount();
    // With three ports, "7" is out of range and is tried as a name instead, so it can still find
    // "Synth 7".
    if (auto number = as_number(name); number && *number < count) return number;
    for (unsigned i = 0; i < count; ++i)
        if (ports.getPortName(i) == name) return i;
    for (unsigned i = 0; i < count; ++i)
        if (ports.getPortName(i).find(name) != std::string::npos) return i;
    return std::nullopt;
}

std::vector<std::string> port_names(RtMidi& ports) {
    std::vector<std::string> names;
    const unsigned count = ports.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(ports.getPortName(i));
    return names;
}

}  // namespace pc::mididrv
