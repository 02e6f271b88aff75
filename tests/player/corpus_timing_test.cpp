// Plays every song of the corpus on the sim machine with the real clock and checks the interrupt
// at which each channel message reaches its slot against a schedule worked out here from the
// file's delta times and tempo map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "driver/state.h"
#include "pc/sim/machine.h"
#include "player/play.h"
#include "recording_slots.h"
#include "sound/tick.h"

namespace {

namespace fs = std::filesystem;
using testing_song::Bytes;
using testing_song::recorder;
using Calls = std::vector<std::string>;

constexpr std::uint32_t kStartTickUs = 4800;
constexpr std::uint32_t kInterruptUs = 8334;
constexpr pc::sim::Time kPeriod = pc::sim::Time{0x26D8} * pc::sim::kUnitsPerTimerCount;

struct SmfFile {
    std::int16_t division = 0;
    std::vector<Bytes> tracks;
};

std::uint32_t be(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
}

std::optional<SmfFile> read_smf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd") return std::nullopt;
    SmfFile smf;
    smf.division = static_cast<std::int16_t>(be(b, 12, 2));
    std::size_t at = 8 + be(b, 4, 4);
    while (at + 8 <= b.size()) {
        const std::size_t length = be(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (length > b.size() - body) return std::nullopt;
        if (std::string(b.begin() + at, b.begin() + at + 4) == "MTrk")
            smf.tracks.emplace_back(b.begin() + body, b.begin() + body + length);
        at = body + length;
    }
    return smf;
}

struct Event {
    std::uint32_t tick;
    std::size_t track;
    std::optional<std::uint32_t> tempo;  // for a Set Tempo event
    std::string text;                    // for a channel message
};

// Reads one track chunk's events; bytes missing at the end read as 0, as the player takes them.
class EventReader {
  public:
    EventReader(const Bytes& body, std::size_t track) : b_(body), track_(track) {}

    void read_all(std::vector<Event>& out) {
        std::uint32_t tick = delta();
        std::uint8_t status = 0;
        while (pos_ < b_.size()) {
            if (b_[pos_] & 0x80) status = get();
            const int high = status >> 4;
            if (high >= 0x8 && high <= 0xE) {
                const int first = get();
                const int second = (high == 0xC || high == 0xD) ? 0 : get();
                out.push_back(
                    {tick, track_, {}, testing_song::channel_text(status, first, second)});
            } else if (status == 0xF0 || status == 0xF7) {
                out.push_back({tick, track_, {}, {}});
                skip(delta());
            } else if (status == 0xFF) {
                const int type = get();
                const std::uint32_t length = delta();
                if (type == 0x51) {
                    const std::uint32_t tempo = (get() << 16) | (get() << 8) | get();
                    out.push_back({tick, track_, tempo, {}});
                    skip(length > 3 ? length - 3 : 0);
                } else {
                    out.push_back({tick, track_, {}, {}});
                    skip(length);
                }
            } else {
                return;
            }
            if (ended_) return;
            tick += delta();
        }
    }

  private:
    std::uint32_t get() {
        if (pos_ < b_.size()) return b_[pos_++];
        ended_ = true;
        return 0;
    }
    std::uint32_t delta() {
        std::uint32_t v = 0, c = 0;
        do {
            c = get();
            v = (v << 7) | (c & 0x7F);
        } while (c & 0x80);
        return v;
    }
    void skip(std::uint32_t n) {
        if (n > b_.size() - pos_) ended_ = true;
        pos_ += std::min<std::size_t>(n, b_.size() - pos_);
    }

    const Bytes& b_;
    std::size_t track_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

std::uint32_t smpte_tick_us(std::int16_t division) {
    const int frames = -static_cast<std::int8_t>(static_cast<std::uint16_t>(division) >> 8) & 0x7F;
    const int ticks = division & 0x7F;
    return frames * ticks == 0 ? kStartTickUs : 1'000'000u / (frames * ticks);
}

// Songs longer than this are left out (a test file holds a delta time of weeks).
constexpr std::uint64_t kMostInterrupts = 120ull * 3600 * 2;

// The interrupt (counted from the clock's start) at which each channel message falls due, for a
// song that ends within the limit above.
std::optional<Calls> schedule(const SmfFile& smf) {
    std::vector<Event> events;
    for (std::size_t t = 0; t < smf.tracks.size(); ++t)
        EventReader(smf.tracks[t], t).read_all(events);
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    std::uint32_t tick_length = smf.division < 0 ? smpte_tick_us(smf.division) : kStartTickUs;
    std::uint64_t interrupt = 0, pending = 0, elapsed = 0;
    Calls out;
    for (const Event& e : events) {
        while (elapsed < e.tick) {
            if (++interrupt > kMostInterrupts) return std::nullopt;
            pending += kInterruptUs;
            if (pending > tick_length) {
                elapsed += pending / tick_length;
                pending %= tick_length;
            }
        }
        if (!e.text.empty()) {
            out.push_back(std::to_string(interrupt) + " " + e.text);
        } else if (e.tempo && smf.division > 0) {
            tick_length = std::max<std::uint32_t>(1, *e.tempo / smf.division);
        }
    }
    return out;
}

pc::sim::Machine* g_machine = nullptr;
pc::sim::Time g_clock_started = 0;

void start_clock() {
    g_clock_started = g_machine->now();
    tick_start();
}

// The interrupt whose period the call falls in: each call comes after the interrupt that let it
// out, later by the machine's work since.
std::string interrupt_stamp() {
    const pc::sim::Time since = g_machine->now() - g_clock_started;
    return std::to_string(since / kPeriod) + " ";
}

Calls play(const SmfFile& smf) {
    pc::sim::Machine machine;
    machine.set_throw_on_exit(true);
    machine.set_time_limit(pc::sim::kUnitsPerSecond * 3600 * 3);
    g_machine = &machine;
    recorder() = {};
    recorder().stamp = interrupt_stamp;
    testing_song::Song song(smf.tracks);
    song.record_synth();
    song.use_tick_clock();
    song.get()->slots.clock_start = start_clock;
    song_division = smf.division;
    graphics_on = 1;
    stop_requested = 0;
    tick_us = kStartTickUs;
    play_pass(song.get());
    g_machine = nullptr;
    return recorder().calls;
}

// Plays the song and compares every message with the schedule; false when the song was left
// out (no tracks, or longer than two hours).
bool plays_on_schedule(const SmfFile& smf, const std::string& name) {
    // A pass over a song without tracks waits for a key and routes nothing.
    if (smf.tracks.empty()) return false;
    const std::optional<Calls> expected = schedule(smf);
    if (!expected) {
        std::printf("left out, longer than two hours: %s\n", name.c_str());
        return false;
    }
    const Calls seen = play(smf);
    const auto [e, s] = std::mismatch(expected->begin(), expected->end(), seen.begin(), seen.end());
    if (e != expected->end() || s != seen.end()) {
        ADD_FAILURE() << name << ": message " << (e - expected->begin()) << " of "
                      << expected->size() << ": expected \""
                      << (e != expected->end() ? *e : "nothing") << "\", seen \""
                      << (s != seen.end() ? *s : "nothing") << "\"";
    }
    return true;
}

TEST(CorpusTiming, EveryChannelMessageLandsOnItsInterrupt) {
    const fs::path dir = fs::path(PADSTAGE_CORPUS_DIR) / "midi";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int played = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".mid") continue;
        const std::optional<SmfFile> smf = read_smf(entry.path());
        if (smf && plays_on_schedule(*smf, entry.path().filename().string())) ++played;
    }
    EXPECT_GT(played, 100);
}

// The project's own songs: the demo song, and one of three tracks whose tempo changes while
// notes overlap between tracks, with running status and events that share a tick.
TEST(CorpusTiming, TheProjectsSongsLandOnTheirInterrupts) {
    const std::optional<SmfFile> demo = read_smf(fs::path(PADSTAGE_BINARY_DIR) / "demo/demo.mid");
    ASSERT_TRUE(demo) << "the build's demo song";
    EXPECT_TRUE(plays_on_schedule(*demo, "demo.mid"));

    SmfFile made;
    made.division = 120;
    made.tracks = {
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0,
         0x90, 0x81, 0x70, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00},
        {0x00, 0x99, 0x24, 0x64, 0x3C, 0x24, 0x00, 0x00, 0x26, 0x50, 0x81, 0x34, 0x89, 0x26,
         0x00, 0x07, 0x99, 0x2A, 0x40, 0x82, 0x00, 0x2A, 0x00, 0x00, 0xFF, 0x2F, 0x00},
        {0x10, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x60, 0x83, 0x00, 0xE0, 0x00, 0x50, 0x00,
         0xB0, 0x07, 0x40, 0x81, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00},
    };
    EXPECT_TRUE(plays_on_schedule(made, "three tracks"));
}

TEST(CorpusTiming, SmpteSongRunsAtItsFrameRateWhateverTheTempo) {
    SmfFile smf;
    smf.division = static_cast<std::int16_t>(0xE728);  // 25 frames of 40 ticks: 1000 us a tick
    smf.tracks = {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x99, 0x24,
                   0x64, 0x64, 0x99, 0x26, 0x64, 0x87, 0x04, 0x99, 0x28, 0x64}};
    EXPECT_EQ(play(smf), (Calls{"0 on 9 36 100", "12 on 9 38 100", "120 on 9 40 100"}));
}

}  // namespace
