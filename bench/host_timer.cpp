// The host timer against its ideal: every IRQ 0's wall time compared with the time it was due
// (median, 99th percentile, worst), and the processor time a halted main line costs, beside the
// simpler hand-over it replaces: a timer thread woken at every interrupt, handing each to the
// main line, which waits for it and for input as the halt does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "pc/host/machine.h"
#include "pc/interrupts.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(3);

std::vector<Clock::time_point> g_stamps;
std::atomic<std::size_t> g_stamped{0};

void stamping_isr(pc::Registers&) {
    const std::size_t n = g_stamped.load();
    if (n < g_stamps.size()) {
        g_stamps[n] = Clock::now();
        g_stamped.store(n + 1);
    }
    pc::outp(pc::kPicCommandPort, pc::kEndOfInterrupt);
}

void program_timer(std::uint32_t divisor) {
    pc::outp(pc::kTimerModePort, 0x36);
    pc::outp(pc::kTimerCountPort, divisor & 0xFF);
    pc::outp(pc::kTimerCountPort, (divisor >> 8) & 0xFF);
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_TimerLateness(benchmark::State& state) {
    const auto divisor = static_cast<std::uint32_t>(state.range(0));
    const double period_ns = divisor * 1e9 / pc::kTimerInputHz;
    const auto samples = static_cast<std::size_t>(
        std::chrono::duration<double, std::nano>(kRun).count() / period_ns);
    std::vector<double> late_us;
    for (auto _ : state) {
        g_stamps.assign(samples, Clock::time_point{});
        g_stamped.store(0);
        const pc::FarPtr bios = pc::get_vector(pc::kTimerVector);
        pc::set_vector(pc::kTimerVector, pc::native_entry(stamping_isr));
        const Clock::time_point start = Clock::now();
        program_timer(divisor);
        while (g_stamped.load() < samples) pc::halt();
        pc::set_vector(pc::kTimerVector, bios);
        program_timer(0);
        for (std::size_t k = 0; k < samples; ++k) {
            const auto ideal =
                start + std::chrono::nanoseconds(static_cast<std::int64_t>((k + 1) * period_ns));
            late_us.push_back(
                std::chrono::duration<double, std::micro>(g_stamps[k] - ideal).count());
        }
    }
    std::sort(late_us.begin(), late_us.end());
    state.counters["interrupts"] = static_cast<double>(late_us.size());
    state.counters["late_median_us"] = late_us[late_us.size() / 2];
    state.counters["late_p99_us"] = late_us[late_us.size() * 99 / 100];
    state.counters["late_worst_us"] = late_us.back();
}
// 1193: 1 kHz; 9943: the play rate of about 120 a second.
BENCHMARK(BM_TimerLateness)
    ->Arg(1193)
    ->Arg(9943)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_HaltedMainLineCpu(benchmark::State& state) {
    const auto divisor = static_cast<std::uint32_t>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        program_timer(divisor);
        const double cpu_before = cpu_seconds();
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kRun) pc::halt();
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = cpu_seconds() - cpu_before;
        program_timer(0);
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_HaltedMainLineCpu)->Arg(9943)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A file descriptor closed when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// The hand-over without the halt's own wait: a thread sleeps to each interrupt's deadline on a
// kernel timer and wakes the main line, which waits on it and on the terminal's input.
void BM_ThreadHandOverCpu(benchmark::State& state) {
    const auto divisor = static_cast<std::uint32_t>(state.range(0));
    const auto period = std::chrono::nanoseconds(
        static_cast<std::int64_t>(std::uint64_t{divisor} * 1'000'000'000 / pc::kTimerInputHz));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const Fd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
        const Fd handed(eventfd(0, EFD_CLOEXEC));
        itimerspec every{};
        every.it_interval.tv_nsec = period.count();
        every.it_value.tv_nsec = period.count();
        timerfd_settime(timer.get(), 0, &every, nullptr);
        std::atomic<bool> stop{false};
        std::thread ticker([&] {
            std::uint64_t expiries = 0;
            while (!stop.load() && read(timer.get(), &expiries, sizeof expiries) > 0) {
                const std::uint64_t one = 1;
                (void)write(handed.get(), &one, sizeof one);
            }
        });
        // The terminal, as the halt watches it, when there is one.
        const nfds_t watched = isatty(STDIN_FILENO) ? 2 : 1;
        std::uint64_t handled = 0;
        const double cpu_before = cpu_seconds();
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kRun) {
            std::array<pollfd, 2> fds{{{handed.get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
            if (poll(fds.data(), watched, -1) <= 0 || (fds[0].revents & POLLIN) == 0) continue;
            std::uint64_t count = 0;
            if (read(handed.get(), &count, sizeof count) > 0) handled += count;
        }
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = cpu_seconds() - cpu_before;
        stop.store(true);
        ticker.join();
        state.counters["interrupts"] = static_cast<double>(handled);
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_ThreadHandOverCpu)->Arg(9943)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // Standard input at its end: the terminal stays as it is and no key ever wakes the halt.
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    close(nothing);
    pc::host::Machine machine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
