// The PC in a browser page: the simulated PC's exact timing, paced against the page's clock.
//
// Machine time moves as on the simulated PC (interrupts exactly on the timer's grid, the
// services' machine time added), so the program does in the page what it does on the simulated
// PC, interrupt by interrupt; each step waits until the page's clock reaches it, yielding to the
// browser meanwhile (a wait ends early when a key or a MIDI message comes), or runs up to the
// page's lead ahead of it, the page then playing its sound and showing its pictures at their times.
// Every step's picture that differs from the one before goes to the page (looked at least every
// millisecond of machine time), so a pad struck and released within the lead is shown too.
// Keys typed in the page arrive at the next step; the console's text, the video mode and the
// program's end go to the page. A page that falls far behind (a hidden tab) lets its clock slip
// rather than catch up in a burst.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "pc/core/machine.h"
#include "pc/sim/machine.h"
#include "pc/video.h"

namespace pc::web {

class Machine final : public Backend, private sim::Observer {
  public:
    Machine();
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    [[nodiscard]] MachineTime now() const { return sim_.now(); }

    // Sees the time (on the steady clock, the page's clock) of every frame the page draws,
    // before the program goes on after the wait the frame was drawn in.
    using FrameHook = std::function<void(std::chrono::steady_clock::time_point shown)>;
    void set_frame_hook(FrameHook hook) { frame_hook_ = std::move(hook); }

    void timer_programmed(std::uint32_t divisor) override { sim_.timer_programmed(divisor); }
    void halt() override;
    void work(unsigned microseconds) override { sim_.work(microseconds); }
    bool key_waiting() override;
    int read_key() override;
    void console_write(int handle, const char* text, std::size_t length) override;
    void video_mode_set(std::uint8_t mode) override;
    void poll() override {}
    void far_called(FarPtr entry, const Registers& regs) override { sim_.far_called(entry, regs); }
    void shutdown() override {}
    [[noreturn]] void terminate(int status) override;

  private:
    void on_advance(sim::Time from, sim::Time to) override;
    // Keys and breaks typed in the page since the last look arrive at `when`.
    void take_page_keys(sim::Time when);
    void take_page_frames();
    // The screen as it stands is the machine's at `at`: to the page if it changed.
    void look(sim::Time at);

    sim::Machine sim_;
    double page_ms_at_start_ = 0;  // the page's clock when machine time was 0
    double lead_ms_ = 0;           // how far the machine may run ahead of the page's clock
    double last_yield_ms_ = 0;
    FrameHook frame_hook_;
    // The last picture given to the page: the frame buffer, then the DAC's registers.
    std::array<std::uint8_t, kScreenBytes + kDacBytes> seen_{};
    bool seen_stale_ = true;  // a new mode: the next picture goes to the page whatever it holds
    sim::Time last_look_ = 0;
};

}  // namespace pc::web
