#include "apps/padstage-kit/midi_input.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "pc/host/wakeup.h"
#include "pc/mididrv/live/ports.h"
#include "pc/mididrv/live/quiet.h"

namespace kit {
namespace {

constexpr const char* kClientName = "padstage-kit";
constexpr const char* kPortName = "padstage";

pc::mididrv::PortHandle<RtMidiIn> open_client() {
    pc::mididrv::quiet_alsa();
    const pc::mididrv::MutedCerr muted;  // RtMidi prints each error before throwing it
    std::string jack_unreachable;
    const RtMidi::Api api = pc::mididrv::midi_api(&jack_unreachable);
    try {
        return pc::mididrv::PortHandle<RtMidiIn>(new RtMidiIn(api, kClientName));
    } catch (const RtMidiError& e) {
        // A JACK server that is there but out of reach is why the system's own MIDI was tried.
        const std::string jack =
            jack_unreachable.empty()
                ? ""
                : "a JACK server is running but cannot be reached: " + jack_unreachable + "; ";
        throw std::runtime_error("no MIDI system to listen on (" + jack + e.getMessage() +
                                 "); start a JACK server, or load ALSA's sequencer (snd-seq)");
    }
}

// The ports on one line: "the input ports are 0: A, 1: B".
std::string listed(const std::vector<std::string>& names) {
    if (names.empty()) return "there are no MIDI input ports";
    std::string line = "the input ports are";
    for (std::size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? " " : ", ") + std::to_string(i) + ": " + names[i];
    return line;
}

// The kit's own port. A JACK server busy with other clients may fail to make it once: it is
// asked once more before the failure counts.
void open_own_port(RtMidiIn& port) {
    try {
        port.openVirtualPort(kPortName);
    } catch (const RtMidiError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        port.openVirtualPort(kPortName);
    }
}

}  // namespace

MidiInput::MidiInput(const std::string& name) : port_(open_client()) {
    const pc::mididrv::MutedCerr muted;
    try {
        port_->setCallback(arrived, this);
        if (name.empty()) {
            open_own_port(*port_);
            description_ = std::string("the port ") + kPortName + " of " + kClientName;
            return;
        }
        const auto number = pc::mididrv::match_port(*port_, name);
        if (!number)
            throw std::runtime_error("no MIDI input port matches \"" + name + "\"; " +
                                     listed(pc::mididrv::port_names(*port_)));
        description_ = port_->getPortName(*number);
        port_->openPort(*number, kPortName);
    } catch (const RtMidiError& e) {
        throw std::runtime_error("the MIDI input could not be opened (" + e.getMessage() + ")");
    }
}

// Messages stop reaching this object; the port is closed as PortCloser closes ports.
MidiInput::~MidiInput() {
    const pc::mididrv::MutedCerr muted;
    port_->cancelCallback();
    std::lock_guard lock(mutex_);  // a message being taken now is through
}

std::vector<Arrival> MidiInput::take() {
    std::lock_guard lock(mutex_);
    // Leaves an empty queue behind, so that a message is handed over once; the lock is held for a
    // move, not a copy.
    return std::exchange(waiting_, {});
}

std::vector<std::string> MidiInput::list() {
    auto port = open_client();
    return pc::mididrv::port_names(*port);
}

void MidiInput::arrived(double, std::vector<unsigned char>* message, void* self) {
    // The session reads bytes[0] unchecked, so an empty message must not get into the queue.
    if (message == nullptr || message->empty()) return;
    auto& input = *static_cast<MidiInput*>(self);
    {
        std::lock_guard lock(input.mutex_);
        // The time is read here and not in take(), so that waiting in the queue counts as latency.
        input.waiting_.push_back({Clock::now(), {message->begin(), message->end()}});
    }
    // Comes after the message is queued and the lock released, so that whoever looks because of it
    // finds the message there.
    pc::host::note_input();
}

}  // namespace kit
