// The resident MIDI driver of the emulated PC, as loaded before the program starts.
//
// It owns a segment of conventional memory with the text "ULTRAMID" at offset 103h, hooks one
// interrupt vector in 78h..7Fh with its entry point, and answers far calls with the function
// number in AX (`Function`). Other functions do nothing. No register or memory result is
// returned.
//
// Machine side only: front ends and tests install it after the machine has booted (a boot
// clears memory and vectors); the program finds it through the vectors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pc/memory.h"
#include "pc/mididrv/output.h"
#include "pc/resident.h"

namespace pc::mididrv {

inline constexpr std::uint8_t kFirstVector = kMidiDriverFirstVector;
inline constexpr std::uint8_t kLastVector = kMidiDriverLastVector;
inline constexpr std::uint8_t kDefaultVector = kMidiDriverFirstVector;
inline constexpr std::uint16_t kSignatureOffset = kMidiDriverSignatureOffset;

// The driver's functions (pc/resident.h), by their number in AX.
using midi_driver::Function;
using enum midi_driver::Function;

// One far call into the driver, as it arrived.
struct Call {
    Time time = 0;
    std::uint16_t function = 0;
    std::uint8_t byte = 0;       // function 16
    const void* data = nullptr;  // function 10
    std::uint32_t length = 0;    // function 10
};

using Clock = std::function<Time()>;
using CallHook = std::function<void(const Call&)>;
// Makes the output behind a driver; a null result stands for a SilentOutput.
using OutputOpener = std::function<std::unique_ptr<Output>()>;

struct Settings {
    std::uint8_t vector = kDefaultVector;
    Clock clock;  // the time given to the output and the hook; none: always 0
};

class Driver;

// An installed driver. Removing it puts the vector back as it was and wipes the signature.
// Each vector holds at most one driver at a time.
class Resident {
  public:
    // Throws std::invalid_argument for a vector outside 78h..7Fh or one already in use.
    Resident(std::unique_ptr<Output> output, Settings settings);
    // The output is opened by the first far call into the driver, so that a program that never
    // plays opens no device and says nothing about one.
    Resident(OutputOpener open, Settings settings);
    ~Resident();
    Resident(Resident&&) noexcept;
    Resident& operator=(Resident&&) noexcept;

    // Sees every far call before the driver acts on it.
    void set_call_hook(CallHook hook);
    // Opens the output if no call has opened it yet.
    [[nodiscard]] Output& output();
    [[nodiscard]] FarPtr entry() const;

  private:
    void install(std::unique_ptr<Driver> driver);

    std::unique_ptr<Driver> driver_;
};

}  // namespace pc::mididrv
