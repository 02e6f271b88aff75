// The host PC: this computer in real time.
//
// Standard input is the keyboard, standard output and error are the console (every character
// takes 50 us; faster output is paced, and so is work that runs on without a halt), the timer's
// interrupts come to the halted main line in its wait and to its work from a thread, and an SDL
// window is the VGA's monitor while mode 13h is set. Constructing it boots the machine;
// destroying it, or any exit through the machine, puts the terminal, the signal handlers and the
// display back as they were.
#pragma once

#include <deque>
#include <utility>

#include "pc/core/machine.h"
#include "pc/host/console_pacer.h"
#include "pc/host/signals.h"
#include "pc/host/terminal.h"
#include "pc/host/timer.h"
#include "pc/host/wakeup.h"
#include "pc/host/window.h"

namespace pc::host {

class Machine final : public Backend {
  public:
    explicit Machine(Endings endings = Endings::fatal);
    ~Machine() override { shutdown(); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void timer_programmed(std::uint32_t divisor) override;
    void halt() override;
    void work(unsigned microseconds) override {
        work_.spend(std::chrono::microseconds(microseconds));
    }
    bool key_waiting() override;
    int read_key() override;
    void console_write(int handle, const char* text, std::size_t length) override;
    void video_mode_set(std::uint8_t mode) override;
    void poll() override { window_.service(window_keys_); }
    bool wait_readable(int fd) override;
    void shutdown() override;
    [[noreturn]] void terminate(int status) override;

    // When the timer was last programmed: its interrupts fall due on a grid from there
    // (benchmarks that measure lateness against it).
    [[nodiscard]] Timer::Clock::time_point timer_programmed_at() { return timer_.programmed_at(); }
    // Sees the time after every frame the window shows (front ends that measure latency).
    void set_frame_hook(Window::FrameHook hook) { window_.set_frame_hook(std::move(hook)); }

  private:
    // Waits for the doorbell, the keyboard or `until` (the next interrupt or frame), whichever
    // comes first.
    void wait_for_event(Timer::Clock::time_point until);

    Wakeup wakeup_;
    Terminal terminal_;
    SignalHandlers signals_;
    Timer timer_;
    Window window_;
    ConsolePacer console_;
    WorkPacer work_;
    std::deque<int> window_keys_;
};

}  // namespace pc::host
