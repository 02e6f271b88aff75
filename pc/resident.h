// Far calls into resident programs (drivers loaded before the program).
#pragma once

#include <array>
#include <cstdint>

#include "pc/memory.h"

namespace pc {

// The register set handed to a resident routine. Program data lives outside the 1 MiB of
// conventional memory, so a far pointer to it (ES:DI) is passed in its host form beside the
// 16-bit registers.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, bp = 0, es = 0, ds = 0;
    const void* es_di = nullptr;
};

using NativeRoutine = void (*)(Registers&);

// The resident MIDI driver hooks one interrupt vector of this range and marks its segment with
// its signature, the eight characters "ULTRAMID" at offset 103h, where the program looks for it.
inline constexpr std::uint8_t kMidiDriverFirstVector = 0x78;
inline constexpr std::uint8_t kMidiDriverLastVector = 0x7F;
inline constexpr std::uint16_t kMidiDriverSignatureOffset = 0x103;
inline constexpr std::array<char, 8> kMidiDriverSignature = {'U', 'L', 'T', 'R',
                                                             'A', 'M', 'I', 'D'};

// The resident MIDI driver's functions, by their number in AX.
namespace midi_driver {
enum Function : std::uint16_t {
    // A track, ES:DI its event bytes and BX:DX their count: its sounds are counted.
    kTrack = 10,
    // The last track has been seen: the output gets the song's sounds ready.
    kTracksDone = 14,
    // CL is the next byte of the MIDI stream.
    kByte = 16,
    // The controllers are about to be reset: a message cut short is forgotten.
    kReset = 18,
    // A song begins: a message cut short is forgotten and the song's sounds are counted anew.
    kHello = 26,
    // The song ends: every voice stops at once.
    kGoodbye = 27,
};
}  // namespace midi_driver

// A plain far call (no flags pushed). SI, DI, BP and DS come back as they were given.
void far_call(FarPtr entry, Registers& regs);

}  // namespace pc
