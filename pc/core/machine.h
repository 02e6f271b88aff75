// The machine side of the emulated PC: what a backend (host or sim) provides to the services,
// and what the services offer back to backends and front ends. The program never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/resident.h"

namespace pc {

// Machine time as the machines give it to resident programs: units of 1/1,193,182,000,000 s,
// so that both a microsecond and one count of the timer's input clock are whole numbers.
using MachineTime = std::uint64_t;
inline constexpr MachineTime kMachineUnitsPerSecond = MachineTime{kTimerInputHz} * 1'000'000;

// Machine time the services take, as a 386 or 486 PC of the time spends it. Both machines count
// it: the sim adds it to virtual time, the host paces work that runs without a halt.
//
// A character written to the console (BIOS teletype output on a text screen).
inline constexpr unsigned kConsoleCharMicroseconds = 50;
// A far call into a resident driver such as the MIDI driver: the call and return, its dispatch
// on AX, saving and loading registers, and the port I/O to the card for one request.
inline constexpr unsigned kDriverCallMicroseconds = 30;
// A keyboard check or read through DOS: a software interrupt, the Ctrl-Break check, a look at
// the keyboard buffer's head and tail.
inline constexpr unsigned kKeyCheckMicroseconds = 4;

class Backend {
  public:
    virtual ~Backend() = default;
    // Timer channel 0 was programmed (after the divisor's high byte); 0 in the ports means
    // kStandardTimerDivisor.
    virtual void timer_programmed(std::uint32_t divisor) = 0;
    virtual void halt() = 0;
    // The processor spent this long on the program's work (inside a service) without halting.
    virtual void work(unsigned microseconds) = 0;
    virtual bool key_waiting() = 0;
    virtual int read_key() = 0;
    virtual void console_write(int handle, const char* text, std::size_t length) = 0;
    virtual void video_mode_set(std::uint8_t mode) = 0;
    // Called on the main line at every service call: window events, frames that are due.
    virtual void poll() = 0;
    // Waits on the main line until `fd` has something to read or its writer has gone; false
    // when a break or a signal that stops the run comes first.
    virtual bool wait_readable(int fd);
    // A far call into a resident routine is about to be made (for observing backends).
    virtual void far_called(FarPtr /*entry*/, const Registers& /*regs*/) {}
    // Puts the host back as it was; called before exit. Must be safe to call twice.
    virtual void shutdown() = 0;
    // Ends the run with a status, after shutdown.
    [[noreturn]] virtual void terminate(int status) = 0;
};

// Who the machine's own messages speak for: the front end's name (their first word), what its
// sound belongs to ("no audio device; the song plays silently"), and its window's title. Front
// ends set it before the machine is used; until then it is padstage's.
struct FrontEnd {
    std::string name = "padstage";
    std::string sound_of = "the song";
    std::string title = "padstage";
};
void set_front_end(FrontEnd front_end);
[[nodiscard]] const FrontEnd& front_end();

// DOS drives over host folders, as SUBST and network drives gave them: the file services take a
// path on a mounted drive ("D:\PADS\KICK.RIX", the drive letter in either case) as that name in
// the host folder, so the program's short paths reach folders of any length. Every other path is
// the host's own. Mounts stay through boots; an empty folder unmounts the drive.
void mount_folder(char drive, std::string host_folder);
[[nodiscard]] std::string mounted_folder(char drive);
// Mounts the folder that a host environment variable names on the drive and gives the program
// the variable as the drive's root ("D:\"). An unset or empty variable is left as it is.
void mount_folder_variable(const char* variable, char drive);
// The host's path for a path of the program: on a mounted drive, the name in its folder;
// otherwise the path itself.
[[nodiscard]] std::string host_path(const char* path);

// Installs the backend and boots the machine: memory cleared, vectors null, the BIOS timer
// handler on vector 08h, the timer at the standard rate, text mode.
void boot(Backend& backend);
[[nodiscard]] Backend& backend();

// From the backend's timer: IRQ 0. Delivered only after the previous one was acknowledged;
// one request is held while the previous is in service.
void raise_irq0();
// True while an IRQ 0 is in service and not yet acknowledged.
[[nodiscard]] bool irq0_blocked();

// Async-signal-safe: a Ctrl-Break (or Ctrl-C) was typed.
void request_break();
// True from a break until the program's handler has been given it.
[[nodiscard]] bool break_pending();

// Puts a native routine at a chosen address (for resident programs).
void install_native_at(FarPtr where, NativeRoutine routine);

// The timer's divisor as programmed (kStandardTimerDivisor for the standard rate).
[[nodiscard]] std::uint32_t timer_divisor();
// The BIOS tick count at 0040:006C.
[[nodiscard]] std::uint32_t bios_tick_count();

struct DacColor {
    std::uint8_t red, green, blue;  // 6-bit
};
[[nodiscard]] std::uint8_t video_mode();
[[nodiscard]] const DacColor* dac_registers();  // 256 entries
inline constexpr std::size_t kDacBytes = 256 * sizeof(DacColor);

// Converts a 6-bit DAC value to 8 bits as a VGA's output does.
[[nodiscard]] constexpr std::uint8_t dac_to_8bit(std::uint8_t v6) {
    return static_cast<std::uint8_t>(((v6 & 63) * 255 + 31) / 63);
}

}  // namespace pc
