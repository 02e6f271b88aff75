// A MIDI input port of this system; messages arrive on the port's own thread and are kept,
// with the time each arrived, until the main line takes them.
#pragma once

#include <rtmidi/RtMidi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/arrival.h"
#include "pc/mididrv/live/ports.h"

namespace kit {

class MidiInput final : public MessageSource {
  public:
    // The port named as --input names it, or a virtual port "padstage" when `name` is empty.
    // Throws std::runtime_error with the one line to show (no such port: the ports there are).
    explicit MidiInput(const std::string& name);
    ~MidiInput() override;
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    [[nodiscard]] std::vector<Arrival> take() override;
    // What the user reads to know where the kit listens.
    [[nodiscard]] const std::string& description() const { return description_; }

    // The names of the input ports by number; throws std::runtime_error when none can be listed.
    [[nodiscard]] static std::vector<std::string> list();

  private:
    static void arrived(double, std::vector<unsigned char>* message, void* self);

    // The port's thread writes the messages under the mutex until the port is gone: the port is
    // declared last, so that it is made after them and destroyed before them.
    std::mutex mutex_;
    std::vector<Arrival> waiting_;
    std::string description_;
    pc::mididrv::PortHandle<RtMidiIn> port_;
};

}  // namespace kit
