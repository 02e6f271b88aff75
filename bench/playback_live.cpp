// A real song played by the whole program on this computer's PC, to an output that only notes
// when each byte arrived. Reports the process's CPU use while the song plays and how late each
// channel message went out against the timer interrupt at which the clock reached its tick (of
// all of them, and apart the worst of the batch due at the first interrupt, which follows the
// start-up's work);
// beside it the operating system's own floor, a bare thread sleeping to the same grid. Each runs
// on a quiet machine (argument 0) and with every processor kept busy by spinning processes (1).
//
//   bench_playback [benchmark options] [--song=FILE.mid]
//
// Without --song it plays a song of the corpus (PADSTAGE_CORPUS_DIR, else the build's corpus).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "pc/host/machine.h"
#include "pc/host/realtime.h"
#include "pc/interrupts.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "pc/mididrv/live/devices.h"
#include "pc/mididrv/live/environment.h"
#include "pc/mididrv/resident.h"
#include "quiet_process.h"
#include "sound/tick.h"
#include "sound/ultramid.h"
#include "tests/support/jack_server.h"
#include "tests/support/song_schedule.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultSong = "midly__CrabRave.mid";
// Beyond its end a song is taken to have hung and is stopped with a key.
constexpr auto kGrace = std::chrono::seconds(10);
// Songs whose events lie further out are not played (some test files wait for weeks).
constexpr std::uint64_t kMostInterrupts = 4ull * 3600 * 120;

std::string g_song_option;

// ---- When each channel message is due: the tests' reference model of the song's schedule,
// without the drum notes that the synthesizer output never sends.

using test_support::DueMessage;
using test_support::Schedule;

// Time since the clock's start at which an interrupt falls due, exact to the nanosecond.
Clock::duration interrupt_time(std::uint64_t interrupt) {
    const std::uint64_t counts = interrupt * test_support::kRaisedTimerDivisor;
    const std::uint64_t seconds = counts / test_support::kTimerInputHz;
    const std::uint64_t rest = counts % test_support::kTimerInputHz;
    return std::chrono::nanoseconds(seconds * 1'000'000'000ull +
                                    rest * 1'000'000'000ull / test_support::kTimerInputHz);
}

std::size_t message_size(std::uint8_t status) {
    const int kind = status >> 4;
    return kind == 0xC || kind == 0xD ? 2 : 3;
}

std::optional<Schedule> read_schedule(const fs::path& path) {
    const std::optional<test_support::SongFile> song = test_support::read_song_file(path);
    if (!song) return std::nullopt;
    std::optional<Schedule> schedule = test_support::schedule(*song, kMostInterrupts);
    if (schedule) {
        std::erase_if(schedule->messages, [](const DueMessage& d) {
            return !test_support::reaches_the_driver(d.message);
        });
    }
    return schedule;
}

// The song named with --song, else a dense song of the corpus, under two minutes long.
fs::path chosen_song() {
    if (!g_song_option.empty()) return g_song_option;
    const char* from_environment = std::getenv("PADSTAGE_CORPUS_DIR");
    return fs::path(from_environment != nullptr ? from_environment : PADSTAGE_CORPUS_DIR) / "midi" /
           kDefaultSong;
}

// ---- Load, and the floor.

// When the benchmark's argument is 1, every processor kept busy by a spinning child process of
// its own while this lives.
class BusyLoad {
  public:
    explicit BusyLoad(const benchmark::State& state) {
        if (state.range(0) != 1) return;
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < processors; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (std::uint64_t spins = 0;; ++spins) benchmark::DoNotOptimize(spins);
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyLoad() {
        for (pid_t child : children_) kill(child, SIGKILL);
        for (pid_t child : children_) waitpid(child, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

  private:
    std::vector<pid_t> children_;
};

void label_load(benchmark::State& state, const std::string& what) {
    state.SetLabel(what + (state.range(0) == 1 ? ", all processors busy" : ", quiet"));
}

// ---- The machine, watched.

// What the process had used at one moment.
struct Sample {
    Clock::time_point wall;
    std::chrono::microseconds cpu;

    static Sample now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto us = [](const timeval& t) {
            return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
        };
        return {Clock::now(), us(usage.ru_utime) + us(usage.ru_stime)};
    }
};

// Standard input replaced by a pipe, so that a key can be pressed from here.
class KeyPipe {
  public:
    KeyPipe() {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the keys");
        saved_stdin_ = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        write_end_ = ends[1];
    }
    ~KeyPipe() {
        close(write_end_);
        dup2(saved_stdin_, STDIN_FILENO);
        close(saved_stdin_);
    }
    KeyPipe(const KeyPipe&) = delete;
    KeyPipe& operator=(const KeyPipe&) = delete;
    void press() const {
        const char enter = '\r';
        if (write(write_end_, &enter, 1) != 1) std::perror("bench_playback: key");
    }

  private:
    int saved_stdin_ = -1;
    int write_end_ = -1;
};

// The host PC with a look at its timer: notes when the clock raised the timer's rate and when it
// put it back, and then presses a key so that the program ends after this one pass.
class TimedMachine final : public pc::Backend {
  public:
    explicit TimedMachine(const KeyPipe& keys) : keys_(keys) {
        // Boots again with this machine in front; the timer's first interrupt is far off yet.
        pc::boot(*this);
    }

    // The clock starts where the host's timer begins its grid, once the work before it has
    // been paced.
    void timer_programmed(std::uint32_t divisor) override {
        host_.timer_programmed(divisor);
        if (divisor == RAISED_TIMER_DIVISOR && !started_) {
            started_ = Sample::now();
            started_->wall = host_.timer_programmed_at();
        } else if (divisor != RAISED_TIMER_DIVISOR && started_ && !ended_) {
            ended_ = Sample::now();
            keys_.press();
        }
    }
    void halt() override { host_.halt(); }
    void work(unsigned microseconds) override { host_.work(microseconds); }
    bool key_waiting() override { return host_.key_waiting(); }
    int read_key() override { return host_.read_key(); }
    void console_write(int handle, const char* text, std::size_t length) override {
        host_.console_write(handle, text, length);
    }
    void video_mode_set(std::uint8_t mode) override { host_.video_mode_set(mode); }
    void poll() override { host_.poll(); }
    void far_called(pc::FarPtr entry, const pc::Registers& regs) override {
        host_.far_called(entry, regs);
    }
    void shutdown() override { host_.shutdown(); }
    [[noreturn]] void terminate(int status) override { host_.terminate(status); }

    [[nodiscard]] const std::optional<Sample>& started() const { return started_; }
    [[nodiscard]] const std::optional<Sample>& ended() const { return ended_; }

  private:
    const KeyPipe& keys_;
    pc::host::Machine host_;
    std::optional<Sample> started_;
    std::optional<Sample> ended_;
};

// A silent output that notes the wall time of every byte.
class ArrivalLog final : public pc::mididrv::Output {
  public:
    struct Arrival {
        Clock::time_point wall;
        std::uint8_t value;
    };
    explicit ArrivalLog(std::size_t expected) { arrivals_.reserve(expected); }
    void byte(pc::mididrv::Time, std::uint8_t value) override {
        arrivals_.push_back({Clock::now(), value});
    }
    [[nodiscard]] const std::vector<Arrival>& arrivals() const { return arrivals_; }

  private:
    std::vector<Arrival> arrivals_;
};

// Presses the key if the song is still playing long after its end, so that no fault hangs the run.
class Watchdog {
  public:
    Watchdog(const KeyPipe& keys, Clock::duration limit)
        : thread_([&keys, limit, this](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              if (woken_.wait_for(lock, stop, limit, [] { return false; }) || stop.stop_requested())
                  return;
              fired_ = true;
              keys.press();
          }) {}
    [[nodiscard]] bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any woken_;
    bool fired_ = false;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

// ---- One pass of the song.

struct SentMessage {
    Clock::time_point wall;
    test_support::Bytes message;
};

struct Played {
    std::optional<Sample> started, ended;
    std::vector<ArrivalLog::Arrival> arrivals;
    bool hung = false;
};

// One pass of the song, its bytes to `output`, or to an arrival log when none is given.
Played play(const fs::path& song, const Schedule& schedule,
            std::unique_ptr<pc::mididrv::Output> output = nullptr) {
    // No window: the song plays to the console alone.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    const test_support::TempDir data;
    std::ofstream(data.path() / "empty.stg").flush();
    setenv("PADSTAGE", data.path().c_str(), 1);
    std::string song_name = song.string();
    std::string program_name = "padstage";
    std::string layout_name = "empty.stg";
    std::array<char*, 3> argv{program_name.data(), song_name.data(), layout_name.data()};

    const KeyPipe keys;
    TimedMachine machine(keys);
    const ArrivalLog* arrivals = nullptr;
    if (!output) {
        // Room for every byte of the song and of the resets around it: no allocation while it
        // plays.
        auto log = std::make_unique<ArrivalLog>(schedule.messages.size() * 3 + 4096);
        arrivals = log.get();
        output = std::move(log);
    }
    pc::mididrv::Resident driver(std::move(output), pc::mididrv::settings_from_environment());
    Watchdog watchdog(keys, interrupt_time(schedule.last_interrupt) + kGrace);
    program_main(static_cast<int>(argv.size()), argv.data());
    return {machine.started(), machine.ended(),
            arrivals != nullptr ? arrivals->arrivals() : std::vector<ArrivalLog::Arrival>{},
            watchdog.fired()};
}

// The channel messages that went out while the clock ran, each at the arrival of its status.
std::vector<SentMessage> messages_sent(const Played& played) {
    std::vector<SentMessage> sent;
    std::size_t needed = 0;
    for (const ArrivalLog::Arrival& a : played.arrivals) {
        if (a.wall < played.started->wall || a.wall > played.ended->wall) continue;
        if ((a.value & 0x80) != 0) {
            sent.push_back({a.wall, {a.value}});
            needed = message_size(a.value);
        } else if (!sent.empty() && sent.back().message.size() < needed) {
            sent.back().message.push_back(a.value);
        }
    }
    return sent;
}

// Where the messages sent first differ from those due, if they do.
std::optional<std::string> difference(const std::vector<SentMessage>& sent,
                                      const std::vector<DueMessage>& due) {
    const auto same = [](const SentMessage& s, const DueMessage& d) {
        return s.message == d.message;
    };
    const auto [s, d] = std::mismatch(sent.begin(), sent.end(), due.begin(), due.end(), same);
    if (s == sent.end() && d == due.end()) return std::nullopt;
    const auto text = [](const test_support::Bytes& m) {
        std::string out;
        for (const std::uint8_t b : m) {
            std::array<char, 4> hex{};
            std::snprintf(hex.data(), hex.size(), out.empty() ? "%02X" : " %02X", b);
            out += hex.data();
        }
        return out;
    };
    return "message " + std::to_string(s - sent.begin()) + " of " + std::to_string(due.size()) +
           ": sent " + (s != sent.end() ? text(s->message) : "nothing") + ", due " +
           (d != due.end() ? text(d->message) : "nothing");
}

// Each message's lateness against its interrupt, in microseconds, in the order they went out.
std::vector<double> lateness_us(const std::vector<SentMessage>& sent,
                                const std::vector<DueMessage>& due, Clock::time_point start) {
    std::vector<double> late;
    late.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Clock::duration off = sent[i].wall - (start + interrupt_time(due[i].interrupt));
        late.push_back(std::chrono::duration<double, std::micro>(off).count());
    }
    return late;
}

// The worst lateness of the messages due at the song's first interrupt: those sent right after
// the start-up's work, before the clock has ticked.
double first_batch_worst_us(const std::vector<double>& late, const std::vector<DueMessage>& due) {
    double worst = 0;
    for (std::size_t i = 0; i < late.size() && due[i].interrupt == due.front().interrupt; ++i)
        worst = std::max(worst, late[i]);
    return worst;
}

double nearest_rank(const std::vector<double>& sorted, double fraction) {
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void report_lateness(benchmark::State& state, const std::vector<double>& sorted_us) {
    state.counters["late_median_us"] = nearest_rank(sorted_us, 0.5);
    state.counters["late_p99_us"] = nearest_rank(sorted_us, 0.99);
    state.counters["late_worst_us"] = sorted_us.back();
}

void report_cpu(benchmark::State& state, std::chrono::microseconds cpu, Clock::duration wall) {
    state.counters["cpu_percent"] = 100.0 * std::chrono::duration<double>(cpu).count() /
                                    std::chrono::duration<double>(wall).count();
}

// ---- The floor: a bare thread with the least timer slack, sleeping with clock_nanosleep to
// absolute deadlines on the clock's grid; under the ordinary scheduler, or (argument 1) at the
// real-time priority the timer thread asks for.

constexpr std::uint64_t kFloorWakes = 20 * 120;

std::vector<double> sleep_floor_lateness_us(bool realtime, bool& granted) {
    std::vector<double> late(kFloorWakes);
    std::thread sleeper([&late, realtime, &granted] {
        prctl(PR_SET_TIMERSLACK, 1UL);
        granted = realtime && pc::host::enter_realtime(pc::host::kTimerPriority);
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const auto base =
            std::chrono::seconds(start.tv_sec) + std::chrono::nanoseconds(start.tv_nsec);
        for (std::uint64_t i = 0; i < kFloorWakes; ++i) {
            const auto due = base + interrupt_time(i + 1);
            const auto due_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due).count();
            const timespec deadline{static_cast<time_t>(due_ns / 1'000'000'000),
                                    static_cast<long>(due_ns % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            timespec woke{};
            clock_gettime(CLOCK_MONOTONIC, &woke);
            const auto woke_ns =
                std::chrono::seconds(woke.tv_sec) + std::chrono::nanoseconds(woke.tv_nsec);
            late[i] = std::chrono::duration<double, std::micro>(woke_ns - due).count();
        }
    });
    sleeper.join();
    std::sort(late.begin(), late.end());
    return late;
}

void SleepFloor(benchmark::State& state) {
    const BusyLoad load(state);
    std::vector<double> late;
    bool realtime = false;
    const Sample before = Sample::now();
    for (auto _ : state) late = sleep_floor_lateness_us(state.range(1) == 1, realtime);
    const Sample after = Sample::now();
    if (state.range(1) == 1 && !realtime) {
        state.SkipWithError("real-time scheduling is not granted here");
        return;
    }
    label_load(state,
               realtime ? "clock_nanosleep at 120 Hz, real-time" : "clock_nanosleep at 120 Hz");
    report_lateness(state, late);
    report_cpu(state, after.cpu - before.cpu, after.wall - before.wall);
}
BENCHMARK(SleepFloor)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond);

void PlayRealSongOnHost(benchmark::State& state) {
    const fs::path song = chosen_song();
    if (!fs::is_regular_file(song)) {
        state.SkipWithError(
            ("no song at " + song.string() + ": set PADSTAGE_CORPUS_DIR or use --song=FILE.mid")
                .c_str());
        return;
    }
    const std::optional<Schedule> schedule = read_schedule(song);
    if (!schedule || schedule->messages.empty()) {
        state.SkipWithError(("no channel messages to time in " + song.string()).c_str());
        return;
    }
    label_load(state, song.filename().string());
    Played played;
    {
        const BusyLoad load(state);
        for (auto _ : state) played = play(song, *schedule);
    }
    if (played.hung || !played.started || !played.ended) {
        state.SkipWithError("the song did not play through to its end");
        return;
    }
    const std::vector<SentMessage> sent = messages_sent(played);
    if (const std::optional<std::string> wrong = difference(sent, schedule->messages)) {
        state.SkipWithError(wrong->c_str());
        return;
    }
    std::vector<double> late = lateness_us(sent, schedule->messages, played.started->wall);
    state.counters["first_batch_worst_us"] = first_batch_worst_us(late, schedule->messages);
    std::sort(late.begin(), late.end());
    // None can go out before its interrupt: an early one means the clock and the schedule differ.
    if (late.front() < 0) {
        state.SkipWithError(
            ("a message went out " + std::to_string(-late.front()) + " us before its interrupt")
                .c_str());
        return;
    }
    const auto wall = played.ended->wall - played.started->wall;
    report_cpu(state, played.ended->cpu - played.started->cpu, wall);
    state.counters["song_s"] = std::chrono::duration<double>(wall).count();
    state.counters["messages"] = static_cast<double>(late.size());
    report_lateness(state, late);
}
BENCHMARK(PlayRealSongOnHost)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Live sound through an audio server the benchmark starts (JACK's dummy backend at the
// synthesizer's period): the CPU while the song plays, of this process with the synthesizer
// behind the driver playing through JACK as padstage does (argument 0), and of FluidSynth's own
// player of the same song with the same soundfont, server and period (argument 1), both
// connected to the server's playback ports.

constexpr int kJackSampleRate = 44100;
// The live synthesizer's own period.
constexpr int kJackPeriodFrames = 192;

// Processor time a process has used so far, from /proc; nothing once it has gone.
std::optional<std::chrono::microseconds> process_cpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::size_t after_name = text.rfind(')');
    if (after_name == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(after_name + 2));
    std::string field;
    std::uint64_t user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    const auto ticks = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
    return std::chrono::microseconds((user + system) * 1'000'000 / ticks);
}

struct CpuUse {
    std::chrono::microseconds cpu{};
    Clock::duration wall{};
};

// `fluidsynth` playing the song into the server, measured from a few seconds in (once it has
// loaded the soundfont) to its last look before it exits at the song's end.
std::optional<CpuUse> fluidsynth_player(const fs::path& song, const Schedule& schedule,
                                        const std::string& soundfont,
                                        const test_support::JackServer& server) {
    const pid_t pid = start_quietly(
        {"fluidsynth", "-q", "-n", "-i", "-a", "jack", "-o", "audio.jack.server=" + server.name(),
         "-o", "audio.jack.autoconnect=1", "-r", std::to_string(kJackSampleRate), "-z",
         std::to_string(kJackPeriodFrames), "-c", "2", soundfont, song.string()});
    if (pid < 0) return std::nullopt;
    const Clock::time_point started = Clock::now();
    std::optional<std::pair<Clock::time_point, std::chrono::microseconds>> first, last;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::optional<std::chrono::microseconds> cpu = process_cpu(pid);
        if (!cpu || Clock::now() - started < std::chrono::seconds(3)) continue;
        (first ? last : first) = std::pair{Clock::now(), *cpu};
        if (Clock::now() - started > interrupt_time(schedule.last_interrupt) + kGrace)
            kill(pid, SIGKILL);
    }
    if (!first || !last) return std::nullopt;
    return CpuUse{last->second - first->second, last->first - first->first};
}

void LiveSynthCpu(benchmark::State& state) {
    const fs::path song = chosen_song();
    const std::optional<Schedule> schedule = read_schedule(song);
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (!schedule || soundfont.empty()) {
        state.SkipWithError("needs a song (--song=FILE.mid or the corpus) and a soundfont");
        return;
    }
    const test_support::JackServer server(kJackSampleRate, kJackPeriodFrames,
                                          test_support::LateClients::kLeftBehind);
    if (server.name().empty()) {
        state.SkipWithError(server.failure().c_str());
        return;
    }
    // The synthesizer of this process finds the server as its default.
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    std::optional<CpuUse> use;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            use = fluidsynth_player(song, *schedule, soundfont, server);
            continue;
        }
        const Played played = play(song, *schedule, pc::mididrv::open_synth(soundfont));
        if (played.started && played.ended && !played.hung)
            use = CpuUse{played.ended->cpu - played.started->cpu,
                         played.ended->wall - played.started->wall};
    }
    unsetenv("JACK_DEFAULT_SERVER");
    if (!use) {
        state.SkipWithError("the song did not play through");
        return;
    }
    state.SetLabel(state.range(0) == 1 ? "fluidsynth -a jack" : "padstage's synthesizer");
    report_cpu(state, use->cpu, use->wall);
    state.counters["period_frames"] = kJackPeriodFrames;
}
BENCHMARK(LiveSynthCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    constexpr std::string_view kSongOption = "--song=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(kSongOption)) {
            g_song_option = argument.substr(kSongOption.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    if (benchmark::ReportUnrecognizedArguments(kept, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
