/*
 * Runs the virtual clock of the simulated PC and delivers timer interrupts, keys and breaks at
 * their exact times. Only advance_to moves now_; halting, console output and other work all go
 * through it. Scripted input waits in scheduled_ until it is due, then a key moves to keys_ for
 * read_key and a break is requested at once. Observers are told of events along the way.
 */
#include "pc/sim/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/console.h"
#include "pc/process.h"
#include "pc/video.h"

namespace pc::sim {

Machine::Machine() {
    boot(*this);
    // Booting sets the standard rate; only a program putting it back counts.
    standard_rate_count_ = 0;
}

Machine::~Machine() = default;

void Machine::key_at(Time when, int code) {
    // upper_bound places an input after those of the same time, so keys for one moment arrive in
    // the order they were added.
    auto pos = std::upper_bound(scheduled_.begin(), scheduled_.end(), when,
                                [](Time t, const Scheduled& s) { return t < s.when; });
    scheduled_.insert(pos, Scheduled{when, code});
}

void Machine::break_at(Time when) {
    key_at(when, -1);
}

// The count is compared for equality, so an nth that has already passed brings no key.
void Machine::key_after_standard_rate(int nth, int code) {
    keys_after_standard_rate_.emplace_back(nth, code);
}

void Machine::add_observer(Observer* observer) {
    observers_.push_back(observer);
}

void Machine::remove_observer(Observer* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Machine::arrive_due_inputs() {
    while (!scheduled_.empty() && scheduled_.front().when <= now_) {
        const int code = scheduled_.front().code;
        scheduled_.erase(scheduled_.begin());
        if (code < 0) {
            request_break();
            continue;
        }
        keys_.push_back(code);
        for (Observer* o : observers_) o->on_key(now_);
    }
}

Time Machine::next_input_time() const {
    // The largest time stands for no input, so std::min passes over it.
    return scheduled_.empty() ? ~Time{0} : scheduled_.front().when;
}

void Machine::advance_to(Time when) {
    while (true) {
        // Stops at each event on the way: with when = 100, an interrupt at 60 and a key at 80, the
        // steps are 60, 80 and 100.
        const Time step = std::min(when, std::min(next_irq_, next_input_time()));
        if (limit_ != 0 && step > limit_) {
            std::fprintf(stderr, "%s: virtual time limit of %g s reached\n",
                         front_end().name.c_str(), to_us(limit_) / 1e6);
            dos_exit(3);
        }
        // An input scheduled in the past gives a step before now_; the clock stays put and the
        // input arrives at once.
        if (step > now_) {
            for (Observer* o : observers_) o->on_advance(now_, step);
            now_ = step;
        }
        arrive_due_inputs();
        if (now_ == next_irq_) {
            // Moved on before the interrupt is raised, so that a handler that reprograms the timer
            // or spends time works from the new due time.
            next_irq_ += timer_period_;
            raise_irq0();
        }
        if (now_ >= when) return;
    }
}

void Machine::timer_programmed(std::uint32_t divisor) {
    timer_period_ = Time{divisor} * kUnitsPerTimerCount;
    // The new period starts now; what had run of the old one is dropped.
    next_irq_ = now_ + timer_period_;
    for (Observer* o : observers_) o->on_timer_programmed(now_, divisor);
    if (divisor != kStandardTimerDivisor) return;
    ++standard_rate_count_;
    for (auto it = keys_after_standard_rate_.begin(); it != keys_after_standard_rate_.end();) {
        if (it->first == standard_rate_count_) {
            key_at(now_, it->second);
            it = keys_after_standard_rate_.erase(it);
        } else {
            ++it;
        }
    }
    arrive_due_inputs();
}

void Machine::halt() {
    // The timer always runs, so an interrupt is always ahead; a handler that never acknowledges
    // blocks the controller, and then only input can wake the processor.
    const bool irq_can_wake = !irq0_blocked();
    const Time wake = irq_can_wake ? std::min(next_irq_, next_input_time()) : next_input_time();
    if (wake == ~Time{0}) {
        std::fprintf(stderr, "%s: the simulated processor halted with nothing left to wake it\n",
                     front_end().name.c_str());
        dos_exit(3);
    }
    advance_to(wake);
}

bool Machine::key_waiting() {
    arrive_due_inputs();
    return !keys_.empty();
}

// A timer interrupt or a break also ends a halt, so the wait repeats until a key is there.
int Machine::read_key() {
    while (!key_waiting()) halt();
    const int code = keys_.front();
    keys_.erase(keys_.begin());
    return code;
}

void Machine::console_write(int handle, const char* text, std::size_t length) {
    const std::string_view chunk(text, length);
    (handle == kStderr ? err_ : out_).append(chunk);
    for (Observer* o : observers_) o->on_console(now_, handle, chunk);
    if (passthrough_) {
        std::FILE* stream = handle == kStderr ? stderr : stdout;
        std::fwrite(text, 1, length, stream);
        std::fflush(stream);
    }
    // Charged after the observers have seen the text at its starting time; interrupts that fall
    // due meanwhile are delivered here.
    advance_to(now_ + from_us(length * kConsoleCharMicroseconds));
}

void Machine::far_called(FarPtr entry, const Registers& regs) {
    for (Observer* o : observers_) o->on_far_call(now_, entry, regs);
}

void Machine::video_mode_set(std::uint8_t mode) {
    for (Observer* o : observers_) o->on_video_mode(now_, mode);
}

// Observers hear of the exit first, whether it then throws or ends the process.
void Machine::terminate(int status) {
    for (Observer* o : observers_) o->on_exit(now_, status);
    if (throw_on_exit_) throw ProgramExit{status};
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace pc::sim
