// How soon what is played on a MIDI input is seen and heard: padstage-kit and the plain
// fluidsynth program fed the same pattern of 1,000 snare hits through the same JACK server (its
// dummy backend, 256 frames a period at 48 kHz).
//
//   input to frame  from the cycle the message went out in to the end of the first frame the
//                   kit's window showed after taking it (the kit's --trace; both ends on the
//                   system's monotonic clock)
//   input to sound  from the message's frame to the first sample of the synthesizer's output,
//                   recorded by the sending client, that reaches 0.01
//
//   bench_kit [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "kit_session.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using kit_test::JackServer;
using kit_test::Sent;

constexpr int kNotes = 1000;
constexpr std::uint64_t kSpacingFrames = JackServer::kSampleRate / 10;  // 100 ms
constexpr float kOnsetThreshold = 0.01f;
constexpr const char* kClient = "kit-bench";

// Note-on, note-off after 30 ms, all sound off after 60 ms: each hit starts in silence.
std::vector<kit_test::Timed> snare_pattern() {
    std::vector<kit_test::Timed> pattern;
    for (std::uint64_t i = 0; i < kNotes; ++i) {
        const std::uint64_t at = JackServer::kSampleRate / 2 + i * kSpacingFrames;
        pattern.push_back({at, {0x99, 38, 110}});
        pattern.push_back({at + JackServer::kSampleRate * 3 / 100, {0x89, 38, 64}});
        pattern.push_back({at + JackServer::kSampleRate * 6 / 100, {0xB9, 120, 0}});
    }
    return pattern;
}

double nearest_rank(std::vector<double> values, double fraction) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(at, 1) - 1];
}

void report(benchmark::State& state, const char* name, const std::vector<double>& ms) {
    state.counters[std::string(name) + "_median_ms"] = nearest_rank(ms, 0.5);
    state.counters[std::string(name) + "_p99_ms"] = nearest_rank(ms, 0.99);
    state.counters[std::string(name) + "_count"] = static_cast<double>(ms.size());
}

// Input to sound of every note-on, in milliseconds; hits that made no sound are left out.
std::vector<double> sound_latencies(const kit_test::JackClient& client,
                                    const std::vector<Sent>& sent) {
    std::vector<Sent> hits;
    for (const Sent& s : sent)
        if (s.bytes[0] == 0x99) hits.push_back(s);
    std::uint64_t first = 0;
    const std::vector<float> sound = client.captured(first);
    std::vector<double> ms;
    for (long long d :
         kit_test::onset_delays(sound, first, hits, kOnsetThreshold, kSpacingFrames / 2))
        if (d >= 0) ms.push_back(1000.0 * static_cast<double>(d) / JackServer::kSampleRate);
    return ms;
}

// Input to frame of every message that swapped a pad: the first "frame" line of the trace after
// its "in" line. Messages and "in" lines are matched in order.
std::vector<double> frame_latencies(const std::filesystem::path& trace,
                                    const std::vector<Sent>& sent) {
    std::ifstream in(trace);
    std::vector<double> ms;
    std::size_t next = 0;
    std::vector<std::size_t> waiting;  // messages taken and not yet shown
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        long long us = 0;
        std::string word;
        words >> us >> word;
        if (word == "in") {
            if (next < sent.size() && sent[next].bytes[0] != 0xB9) waiting.push_back(next);
            ++next;
        } else if (word == "frame") {
            for (std::size_t i : waiting) {
                const auto shown =
                    std::chrono::steady_clock::time_point(std::chrono::microseconds(us));
                ms.push_back(
                    std::chrono::duration<double, std::milli>(shown - sent[i].time).count());
            }
            waiting.clear();
        }
    }
    return ms;
}

void KitInputToFrameAndSound(benchmark::State& state) {
    const JackServer server(test_support::LateClients::kLeftBehind);
    if (server.name().empty()) return state.SkipWithError(server.failure().c_str());
    if (pc::mididrv::find_soundfont().empty()) return state.SkipWithError("no soundfont");
    const VirtualDisplay display("640x480x24");
    const kit_test::Band band;
    kit_test::JackClient client(server.name(), kClient, kNotes * 0.1 + 5);
    const auto trace = band.path() / "trace.txt";
    kit_test::KitSetup setup{server.name(), band.data_dir(), "synth", display.name(), false};
    auto kit = kit_test::start_kit({"--trace=" + trace.string()}, setup);
    if (!kit->wait_for("listening on"))
        return state.SkipWithError(("the kit did not start: " + kit->err()).c_str());
    if (!client.connect(client.midi_out(), kit_test::kKitPort) ||
        !client.connect("padstage:left", client.audio_in()))
        return state.SkipWithError(("the kit's ports did not appear: " + kit->err()).c_str());
    std::this_thread::sleep_for(500ms);  // the window's first frames
    std::vector<Sent> sent;
    for (auto _ : state) sent = client.play(snare_pattern());
    std::this_thread::sleep_for(200ms);
    kit->send("q");
    static_cast<void>(kit->finish());
    report(state, "frame", frame_latencies(trace, sent));
    report(state, "sound", sound_latencies(client, sent));
}
BENCHMARK(KitInputToFrameAndSound)->Iterations(1)->Unit(benchmark::kSecond);

void PlainFluidsynthInputToSound(benchmark::State& state) {
    const JackServer server(test_support::LateClients::kLeftBehind);
    if (server.name().empty()) return state.SkipWithError(server.failure().c_str());
    const std::string soundfont = pc::mididrv::find_soundfont();
    if (soundfont.empty()) return state.SkipWithError("no soundfont");
    kit_test::JackClient client(server.name(), kClient, kNotes * 0.1 + 5);
    ChildProcess::Options options;  // its shell waits on the open pipe
    options.environment = {{"JACK_DEFAULT_SERVER", server.name()}};
    ChildProcess synth({"/usr/bin/fluidsynth", "-a", "jack", "-m", "jack", "-r",
                        std::to_string(JackServer::kSampleRate), "-o", "audio.jack.id=fs-bench",
                        "-o", "midi.jack.id=fs-bench", soundfont},
                       options);
    synth.wait_for("fluidsynth", std::chrono::seconds(2));  // takes its output while it starts
    if (!client.connect(client.midi_out(), "fs-bench:midi_00") ||
        !client.connect("fs-bench:left", client.audio_in()))
        return state.SkipWithError(("fluidsynth did not start on JACK: " + synth.out()).c_str());
    std::vector<Sent> sent;
    for (auto _ : state) sent = client.play(snare_pattern());
    synth.signal(SIGTERM);
    static_cast<void>(synth.finish());
    report(state, "sound", sound_latencies(client, sent));
}
BENCHMARK(PlainFluidsynthInputToSound)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
