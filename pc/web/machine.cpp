#include "pc/web/machine.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "pc/video.h"
#include "pc/web/page.h"

namespace pc::web {
namespace {

// A step this far ahead of the page's clock, beyond the page's lead, waits for it; a closer one
// runs at once. After a wait the steps within the lead run at once too, so the machine wakes
// once for a few of them.
constexpr double kWaitAfterMs = 1.0;
// Work that runs on without waiting still gives the browser its turn this often.
constexpr double kMostBusyMs = 50.0;
// A page this far behind (a hidden tab, a busy computer) lets its clock slip.
constexpr double kMostLagMs = 250.0;
// A step this short, this soon after the last look at the screen and with no wait, is not looked
// at: what it shows lasts too short a time for any display (a driver's call is a step of
// microseconds).
constexpr sim::Time kLookEvery = sim::from_us(1000);

double to_ms(sim::Time t) {
    return sim::to_us(t) / 1000.0;
}

static_assert(kDacBytes == 768, "the page takes the DAC's registers as 768 bytes");

// Copies `from` over `to` and returns true where they differ; compared eight bytes at a time,
// as the screen is looked at after every step.
bool copy_if_changed(const std::uint8_t* from, std::uint8_t* to, std::size_t length) {
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, from + at, 8);
        std::memcpy(&b, to + at, 8);
        if (a != b) break;
    }
    for (; at < length && from[at] == to[at]; ++at) {
    }
    if (at == length) return false;
    std::memcpy(to + at, from + at, length - at);
    return true;
}

}  // namespace

Machine::Machine() {
    // The simulated PC booted itself as the backend; this machine takes its place.
    boot(*this);
    sim_.add_observer(this);
    page_machine_booted(video_window(), dac_registers());
    lead_ms_ = page_lead_ms();
    page_ms_at_start_ = emscripten_get_now();
    last_yield_ms_ = page_ms_at_start_;
}

Machine::~Machine() {
    sim_.remove_observer(this);
}

void Machine::on_advance(sim::Time from, sim::Time to) {
    for (double snap = page_next_snapshot_us(); snap >= 0 && snap < sim::to_us(to);
         snap = page_next_snapshot_us())
        page_take_snapshot(snap);
    const double now = emscripten_get_now();
    double due = page_ms_at_start_ + to_ms(to);
    if (now - due > kMostLagMs) {
        page_ms_at_start_ += now - due;
        due = now;
    }
    const bool waits = due - now >= lead_ms_ + kWaitAfterMs || now - last_yield_ms_ >= kMostBusyMs;
    if (waits || to - from >= kLookEvery || from - last_look_ >= kLookEvery) look(from);
    if (!waits) return;
    const bool woken_by_input = page_wait_until(due, sim::to_us(to)) != 0;
    last_yield_ms_ = emscripten_get_now();
    // Input ended the wait early: the step is now, and the work after it is not held back.
    if (woken_by_input && last_yield_ms_ < due) page_ms_at_start_ -= due - last_yield_ms_;
    take_page_frames();
    take_page_keys(to);
}

void Machine::look(sim::Time at) {
    last_look_ = at;
    if (video_mode() != kMode320x200x256) return;
    bool changed = copy_if_changed(video_window(), seen_.data(), kScreenBytes);
    changed |= copy_if_changed(reinterpret_cast<const std::uint8_t*>(dac_registers()),
                               seen_.data() + kScreenBytes, kDacBytes);
    if (!changed && !seen_stale_) return;
    seen_stale_ = false;
    page_picture(page_ms_at_start_ + to_ms(at), seen_.data(), seen_.size());
}

void Machine::take_page_frames() {
    for (double ms = page_take_frame(); ms >= 0; ms = page_take_frame()) {
        if (!frame_hook_) continue;
        const auto since_start = std::chrono::duration<double, std::milli>(ms);
        frame_hook_(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(since_start)));
    }
}

void Machine::take_page_keys(sim::Time when) {
    for (int key = page_take_key(); key != -2; key = page_take_key()) {
        if (key == -1)
            sim_.break_at(when);
        else
            sim_.key_at(when, key);
    }
}

void Machine::halt() {
    sim_.halt();
}

bool Machine::key_waiting() {
    take_page_keys(sim_.now());
    return sim_.key_waiting();
}

int Machine::read_key() {
    take_page_keys(sim_.now());
    return sim_.read_key();
}

void Machine::console_write(int handle, const char* text, std::size_t length) {
    page_console(handle, text, length);
    sim_.console_write(handle, text, length);
}

void Machine::video_mode_set(std::uint8_t mode) {
    page_video_mode(mode);
    sim_.video_mode_set(mode);
    seen_stale_ = true;
}

void Machine::terminate(int status) {
    page_program_ended(status);
    emscripten_force_exit(status);
    std::abort();  // not reached: the runtime has ended
}

}  // namespace pc::web
