// A small program on the host machine for the tests to drive: each mode exercises one service
// and reports what it saw on standard output.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "pc/console.h"
#include "pc/core/machine.h"
#include "pc/host/machine.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/process.h"
#include "pc/video.h"

namespace {

std::atomic<int> g_breaks{0};
std::atomic<int> g_ticks{0};

int count_break() {
    ++g_breaks;
    return 1;
}

void say(const std::string& text) {
    pc::dos_write(pc::kStdout, text.data(), text.size());
}

void counting_isr(pc::Registers&) {
    ++g_ticks;
    pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt);
}
void unacknowledged_isr(pc::Registers&) {
    ++g_ticks;
}

void program_timer(std::uint32_t divisor) {
    pc::outp(pc::kTimerModePort, 0x36);
    pc::outp(pc::kTimerCountPort, divisor & 0xFF);
    pc::outp(pc::kTimerCountPort, (divisor >> 8) & 0xFF);
}

// Halts until a key or a break; reports which, then ends with `status`. It is ready once it
// has halted: a thread sanitizer sets up its signal handling lazily, at a thread's first wait,
// and a signal that lands during that set-up is lost.
[[noreturn]] void wait_key(int status) {
    pc::halt();
    say("ready\n");
    while (!pc::dos_key_waiting() && g_breaks == 0) pc::halt();
    if (g_breaks > 0) {
        say("break\n");
    } else {
        say("key " + std::to_string(pc::dos_read_key()) + "\n");
    }
    pc::dos_exit(status);
}

// Halts once, then checks for a key without ever halting again until one comes.
[[noreturn]] void busy_key() {
    pc::halt();
    say("ready\n");
    while (!pc::dos_key_waiting()) {
    }
    say("key " + std::to_string(pc::dos_read_key()) + "\n");
    pc::dos_exit(0);
}

// Every key that standard input holds, then "end".
[[noreturn]] void read_all() {
    std::string seen;
    while (pc::dos_key_waiting()) seen += std::to_string(pc::dos_read_key()) + " ";
    say(seen + "end\n");
    pc::dos_exit(0);
}

// Each halt must return only after an interrupt was handled.
[[noreturn]] void halt_count(int halts) {
    pc::set_vector(pc::kTimerVector, pc::native_entry(counting_isr));
    program_timer(1193);  // 1 kHz
    int spurious = 0;
    for (int i = 0; i < halts; ++i) {
        const int before = g_ticks;
        pc::halt();
        if (g_ticks == before) ++spurious;
    }
    say("spurious " + std::to_string(spurious) + "\n");
    pc::dos_exit(0);
}

// A handler that never acknowledges blocks the timer: only a break can end this halt.
[[noreturn]] void halt_blocked() {
    pc::set_vector(pc::kTimerVector, pc::native_entry(unacknowledged_isr));
    while (g_ticks == 0) pc::halt();
    say("ready\n");
    pc::halt();
    say("woke\n");
    static_cast<void>(pc::dos_key_waiting());  // the break handler runs here
    say("breaks " + std::to_string(g_breaks.load()) + "\n");
    pc::dos_exit(0);
}

void resident_routine(pc::Registers&) {}

// Far calls worth 9 ms of machine time before the timer is raised (as many as a MIDI driver's
// reset takes), then 3 ms of them at once after it, as a song's first tick sends them before any
// interrupt: reports how many interrupts came while those went out.
[[noreturn]] void first_tick() {
    pc::set_vector(pc::kTimerVector, pc::native_entry(counting_isr));
    const pc::FarPtr routine = pc::native_entry(resident_routine);
    pc::Registers regs;
    for (int i = 0; i < 300; ++i) pc::far_call(routine, regs);
    program_timer(0x26D8);
    const int before = g_ticks;
    for (int i = 0; i < 100; ++i) pc::far_call(routine, regs);
    say("interrupts " + std::to_string(g_ticks - before) + "\n");
    program_timer(0);
    pc::dos_exit(0);
}

// What the hand-over's handler saw: how many interrupts on which thread, whether one ever began
// while another ran, and whether any came before its time.
struct HandOver {
    std::atomic<bool> running{false};
    std::atomic<int> overlaps{0}, early{0}, on_main_line{0}, elsewhere{0};
    std::atomic<bool> settling{false};
    std::thread::id main_line = std::this_thread::get_id();
    std::chrono::steady_clock::time_point programmed;
} g_hand_over;

constexpr std::uint32_t kHandOverDivisor = 1193;  // 1 kHz

void checking_isr(pc::Registers&) {
    HandOver& h = g_hand_over;
    if (h.running.exchange(true)) ++h.overlaps;
    const int count = ++g_ticks;
    const auto now = std::chrono::steady_clock::now();
    const auto due = h.programmed + std::chrono::nanoseconds(std::int64_t{count} * 1'000'000'000 *
                                                             kHandOverDivisor / pc::kTimerInputHz);
    if (now < due) ++h.early;
    ++(std::this_thread::get_id() == h.main_line ? h.on_main_line : h.elsewhere);
    // Now and then a handler outlasts two periods, so that the interrupts after it are due at
    // once: any window in which two could run at the same time is then wide open.
    const bool long_one = count % 16 == 0 && !h.settling;
    const auto takes = std::chrono::microseconds(long_one ? 2500 : 50);
    while (std::chrono::steady_clock::now() - now < takes) {
    }
    h.running.store(false);
    pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt);
}

// Rounds of a few halts, then work without a halt until the timer has interrupted it three
// times (or two seconds pass, which counts as stalled); then the count against the schedule.
// Handlers now and then outlast two periods, so that the timer must catch up back to back.
[[noreturn]] void hand_over(int rounds) {
    HandOver& h = g_hand_over;
    pc::set_vector(pc::kTimerVector, pc::native_entry(checking_isr));
    h.programmed = std::chrono::steady_clock::now();
    program_timer(kHandOverDivisor);
    const auto period =
        std::chrono::nanoseconds(1'000'000'000ll * kHandOverDivisor / pc::kTimerInputHz);
    int stalled = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i <= round % 4; ++i) pc::halt();
        const int before = g_ticks;
        const auto start = std::chrono::steady_clock::now();
        while (g_ticks - before < 3) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
                ++stalled;
                break;
            }
        }
    }
    // The last halts catch up with the schedule; then every interrupt due so far has come, but
    // for one or two a late wake-up may still owe.
    h.settling = true;
    for (int i = 0; i < 20; ++i) pc::halt();
    const auto elapsed = std::chrono::steady_clock::now() - h.programmed;
    const long long due = elapsed / period;
    const int count = g_ticks;
    say("overlaps " + std::to_string(h.overlaps.load()) + " early " +
        std::to_string(h.early.load()) + " stalled " + std::to_string(stalled) + " missing " +
        std::to_string(std::max(0ll, due - 2 - count)) + " main " +
        std::to_string(h.on_main_line.load() > 0) + " elsewhere " +
        std::to_string(h.elsewhere.load() > 0) + "\n");
    pc::dos_exit(0);
}

// Writes `chars` characters and reports how many BIOS ticks that took.
[[noreturn]] void pace(int chars) {
    const std::string line(99, '.');
    const std::uint32_t start = pc::bios_tick_count();
    for (int written = 0; written < chars; written += 100) say(line + "\n");
    const std::string report = "ticks " + std::to_string(pc::bios_tick_count() - start) + "\n";
    pc::dos_write(pc::kStderr, report.data(), report.size());
    pc::dos_exit(0);
}

// A test card in mode 13h (every pixel's index from its place, every colour its own) until a
// key, then text mode until another key.
[[noreturn]] void window() {
    pc::bios_set_video_mode(pc::kMode320x200x256);
    for (int i = 0; i < 256; ++i) {
        pc::bios_set_dac_register(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i & 63),
                                  static_cast<std::uint8_t>(((i * 7) & 63) | 1),
                                  static_cast<std::uint8_t>(63 - (i >> 2)));
    }
    std::uint8_t* frame = pc::video_window();
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            frame[y * pc::kScreenWidth + x] = static_cast<std::uint8_t>(x / 2 + y * 3);
    say("shown\n");
    while (!pc::dos_key_waiting() && g_breaks == 0) pc::halt();
    if (g_breaks > 0) say("break\n");
    while (pc::dos_key_waiting()) say("key " + std::to_string(pc::dos_read_key()) + "\n");
    pc::bios_set_video_mode(pc::kModeText80x25);
    say("text\n");
    while (!pc::dos_key_waiting() && g_breaks == 0) pc::halt();
    pc::dos_exit(0);
}

// Mode 13h, reporting every key read until a break; then how many breaks were seen.
[[noreturn]] void window_keys() {
    pc::bios_set_video_mode(pc::kMode320x200x256);
    say("shown\n");
    while (true) {
        while (!pc::dos_key_waiting() && g_breaks == 0) pc::halt();
        if (g_breaks > 0) break;
        say("key " + std::to_string(pc::dos_read_key()) + "\n");
    }
    static_cast<void>(pc::dos_key_waiting());  // a second break would be handled here
    say("breaks " + std::to_string(g_breaks.load()) + "\n");
    pc::dos_exit(0);
}

// The scheduler (0 ordinary, 1 real-time FIFO) of the main line, of the timer thread (from
// /proc's policy field) and of a thread started now.
std::string scheduling() {
    std::string text = "main " + std::to_string(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(in), {}};
        if (stat.find("(pc-timer)") == std::string::npos) continue;
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 41; ++i) fields >> field;
        text += " timer " + field;
    }
    int fresh = -1;
    std::thread([&fresh] { fresh = sched_getscheduler(0); }).join();
    return text + " new " + std::to_string(fresh) + "\n";
}

// The threads' schedulers while the timer runs fast, and the main line's once it is put back.
[[noreturn]] void schedulers() {
    program_timer(0x26D8);
    const std::uint32_t start = pc::bios_tick_count();
    while (pc::bios_tick_count() - start < 3) pc::halt();
    say("playing " + scheduling());
    program_timer(0);
    say("after main " + std::to_string(sched_getscheduler(0)) + "\n");
    pc::dos_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    pc::host::Machine machine;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const int number = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode != "no-handler") {
        pc::dos_set_break_handler(count_break);
        pc::dos_set_break_checking(true);
    }
    if (mode == "wait-key" || mode == "no-handler") wait_key(number);
    if (mode == "busy-key") busy_key();
    if (mode == "read-all") read_all();
    if (mode == "halt-count") halt_count(number);
    if (mode == "halt-blocked") halt_blocked();
    if (mode == "pace") pace(number);
    if (mode == "hand-over") hand_over(number);
    if (mode == "first-tick") first_tick();
    if (mode == "window") window();
    if (mode == "window-keys") window_keys();
    if (mode == "schedulers") schedulers();
    std::fprintf(stderr, "host_probe: unknown mode\n");
    pc::dos_exit(2);
}
