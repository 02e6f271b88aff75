// The simulated PC: virtual time, scripted keys and breaks, captured console, exact interrupts.
//
// Time is counted in units of 1/1,193,182,000,000 s, so that both a microsecond (1,193,182 units)
// and one count of the timer's input clock (1,000,000 units) are whole numbers. Time moves in the
// processor's halt (to the next interrupt or key) and by the machine time of the services the
// program calls (console output, driver calls, keyboard checks); interrupts that fall due during
// that work are delivered in it, as on a real PC. The program's code between services takes no
// time.
//
// Not emulated: timer modes other than the rate of channel 0, IRQs other than 0, text-mode video.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/machine.h"

namespace pc::sim {

using Time = MachineTime;
inline constexpr Time kUnitsPerSecond = kMachineUnitsPerSecond;
inline constexpr Time kUnitsPerMicrosecond = kUnitsPerSecond / 1'000'000;
inline constexpr Time kUnitsPerTimerCount = 1'000'000;

[[nodiscard]] constexpr Time from_us(std::uint64_t us) {
    return us * kUnitsPerMicrosecond;
}
[[nodiscard]] constexpr double to_us(Time t) {
    return static_cast<double>(t) / static_cast<double>(kUnitsPerMicrosecond);
}

// What the machine saw, as it happened. Every callback has a default that does nothing.
class Observer {
  public:
    virtual ~Observer() = default;
    // Virtual time is about to move from `from` to `to` (the state shown is that of `from`).
    virtual void on_advance(Time /*from*/, Time /*to*/) {}
    virtual void on_timer_programmed(Time, std::uint32_t /*divisor*/) {}
    virtual void on_video_mode(Time, std::uint8_t /*mode*/) {}
    virtual void on_key(Time) {}
    // A far call into a resident routine, with the registers it is given.
    virtual void on_far_call(Time, FarPtr /*entry*/, const Registers& /*regs*/) {}
    virtual void on_console(Time, int /*handle*/, std::string_view) {}
    virtual void on_exit(Time, int /*status*/) {}
};

// Thrown by terminate() when the exit hook is set to throw (in-process tests).
struct ProgramExit {
    int status;
};

class Machine final : public Backend {
  public:
    // Boots a fresh simulated PC and makes it the current backend.
    Machine();
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    [[nodiscard]] Time now() const { return now_; }

    void key_at(Time when, int code = ' ');
    void break_at(Time when);
    // A key arrives when the timer has been put back to the standard rate for the nth time.
    void key_after_standard_rate(int nth, int code = ' ');
    // The keys asked for by key_after_standard_rate that have not arrived will not.
    void drop_keys_after_standard_rate() { keys_after_standard_rate_.clear(); }
    void add_observer(Observer* observer);
    void remove_observer(Observer* observer);

    // Console text is captured; with passthrough it is also written to the real stream.
    void set_console_passthrough(bool on) { passthrough_ = on; }
    [[nodiscard]] const std::string& stdout_text() const { return out_; }
    [[nodiscard]] const std::string& stderr_text() const { return err_; }

    // When set, terminate() throws ProgramExit instead of ending the process.
    void set_throw_on_exit(bool on) { throw_on_exit_ = on; }
    // A run that would go past this virtual time is ended with a message and status 3.
    void set_time_limit(Time limit) { limit_ = limit; }

    // Moves virtual time on to `when`, delivering every timer interrupt due on the way.
    void advance_to(Time when);

    void timer_programmed(std::uint32_t divisor) override;
    void halt() override;
    void work(unsigned microseconds) override { advance_to(now_ + from_us(microseconds)); }
    bool key_waiting() override;
    int read_key() override;
    void console_write(int handle, const char* text, std::size_t length) override;
    void video_mode_set(std::uint8_t mode) override;
    void poll() override {}
    void far_called(FarPtr entry, const Registers& regs) override;
    void shutdown() override {}
    [[noreturn]] void terminate(int status) override;

  private:
    struct Scheduled {
        Time when;
        int code;  // a key's code, or -1 for a break
    };
    void arrive_due_inputs();
    [[nodiscard]] Time next_input_time() const;

    Time now_ = 0;
    Time timer_period_ = kStandardTimerDivisor * kUnitsPerTimerCount;
    Time next_irq_ = kStandardTimerDivisor * kUnitsPerTimerCount;
    Time limit_ = 0;
    std::vector<Scheduled> scheduled_;  // kept in time order
    std::vector<int> keys_;             // arrived, not yet read
    int standard_rate_count_ = 0;
    std::vector<std::pair<int, int>> keys_after_standard_rate_;
    std::vector<Observer*> observers_;
    std::string out_, err_;
    bool passthrough_ = false;
    bool throw_on_exit_ = false;
};

}  // namespace pc::sim
