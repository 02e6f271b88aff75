// What stands behind the resident MIDI driver: a synthesizer, a MIDI port or a recorder.
#pragma once

#include <compare>
#include <cstdint>
#include <set>

#include "pc/core/machine.h"
#include "pc/mididrv/parser.h"

namespace pc::mididrv {

// Machine time (pc::kMachineUnitsPerSecond a second); 0 where no clock is given.
using Time = MachineTime;

// A sound a song selects: a bank (128 for the drum channel) and a program.
struct Preset {
    int bank = 0;
    int program = 0;
    friend auto operator<=>(const Preset&, const Preset&) = default;
};

// What the tracks handed to the driver will play.
struct SongUse {
    std::set<Preset> presets;
};

class Output {
  public:
    virtual ~Output() = default;
    // One byte of the MIDI stream, as it arrives.
    virtual void byte(Time time, std::uint8_t value) = 0;
    // A new stream begins: a message cut short is forgotten.
    virtual void restart() {}
    // The song about to play has been seen.
    virtual void prepare(const SongUse& /*use*/) {}
    // Every voice stops at once, at `time`.
    virtual void silence(Time /*time*/) {}
};

// An output that takes complete messages, made from the bytes by a MidiParser.
class MessageOutput : public Output {
  public:
    MessageOutput();
    MessageOutput(const MessageOutput&) = delete;
    MessageOutput& operator=(const MessageOutput&) = delete;
    void byte(Time time, std::uint8_t value) final;
    void restart() override;

  protected:
    virtual void message(Time time, Message bytes) = 0;

  private:
    Time time_ = 0;
    MidiParser parser_;
};

// The output of a driver whose real output could not be opened: the song plays on, unheard.
class SilentOutput final : public Output {
  public:
    void byte(Time, std::uint8_t) override {}
};

}  // namespace pc::mididrv
