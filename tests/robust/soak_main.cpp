// Plays a song many times over on the simulated PC and checks that every pass hands the MIDI
// driver the same bytes at the same song times, and that the heap does not grow.
// Usage: robust_soak SONG [PASSES]   (exit status 1 when a pass differs or memory grew)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/picture_files.h"
#include "fuzz/support/session.h"
#include "sound/tick.h"
#include "tests/support/run_in_process.h"

namespace {

constexpr std::uint64_t kFnvBasis = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr int kSettledPass = 10;

struct Pass {
    std::uint64_t bytes = kFnvBasis;  // the byte values in order
    std::uint64_t timed = kFnvBasis;  // each byte with its time since the pass began
    std::size_t count = 0;
};

void mix(std::uint64_t& hash, std::uint64_t value) {
    for (int i = 0; i < 8; ++i, value >>= 8) hash = (hash ^ (value & 0xFF)) * kFnvPrime;
}

// One digest per pass; a pass runs from the raised timer rate back to the standard one.
class PassDigests final : public pc::mididrv::Output, public pc::sim::Observer {
  public:
    // Room for every pass up front, so that keeping the digests does not grow the heap.
    explicit PassDigests(int passes) { passes_.reserve(static_cast<std::size_t>(passes) + 1); }
    void byte(pc::mididrv::Time time, std::uint8_t value) override {
        mix(current_.bytes, value);
        mix(current_.timed, time - pass_start_);
        mix(current_.timed, value);
        ++current_.count;
    }
    void on_timer_programmed(pc::sim::Time now, std::uint32_t divisor) override {
        if (divisor == RAISED_TIMER_DIVISOR) {
            pass_start_ = now;
            current_ = Pass{};
            return;
        }
        passes_.push_back(current_);
        last_heap_ = mallinfo2().uordblks;
        if (passes_.size() == kSettledPass) settled_heap_ = last_heap_;
    }
    [[nodiscard]] const std::vector<Pass>& passes() const { return passes_; }
    [[nodiscard]] std::size_t settled_heap() const { return settled_heap_; }
    [[nodiscard]] std::size_t last_heap() const { return last_heap_; }

  private:
    pc::sim::Time pass_start_ = 0;
    Pass current_;
    std::vector<Pass> passes_;
    std::size_t settled_heap_ = 0;
    std::size_t last_heap_ = 0;
};

// Forwards the driver's bytes to digests that outlive the driver.
class Forward final : public pc::mididrv::Output {
  public:
    explicit Forward(PassDigests& to) : to_(to) {}
    void byte(pc::mididrv::Time time, std::uint8_t value) override { to_.byte(time, value); }

  private:
    PassDigests& to_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: robust_soak SONG [PASSES]\n", stderr);
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 10000;
    const fuzz::DataDir dir;
    dir.write("stage.sci", fuzz::rix3(320, 200, 0));
    dir.write("kick.sci", fuzz::rix3(24, 16, 1));
    dir.write("snare.sci", fuzz::rix3(24, 16, 2));
    const std::string layout =
        ":stage.sci\nkick.sci snare.sci 10 36 100 100\nsnare.sci kick.sci 10 38 140 100\n";
    dir.write("default.stg",
              fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(layout.data()), layout.size()));

    PassDigests digests(passes);
    const test_support::ProgramRun run = test_support::run_in_process(
        {argv[1]}, {passes, ~std::uint64_t{0} / pc::sim::kUnitsPerMicrosecond},
        std::make_unique<Forward>(digests), &digests);
    const auto& all = digests.passes();
    int differing_bytes = 0;
    int differing_times = 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        differing_bytes += all[i].bytes != all[0].bytes || all[i].count != all[0].count;
        if (i > 1) differing_times += all[i].timed != all[1].timed;
    }
    std::printf("passes %zu, %zu MIDI bytes each\n", all.size(), all.empty() ? 0 : all[0].count);
    std::printf("passes whose bytes differ from the first: %d\n", differing_bytes);
    std::printf("passes whose byte times differ from the second: %d\n", differing_times);
    std::printf("heap in use after pass %d: %zu bytes; after the last: %zu bytes\n", kSettledPass,
                digests.settled_heap(), digests.last_heap());
    std::printf("program status %d, console: %s%s", run.status, run.out.c_str(), run.err.c_str());
    const bool exact = static_cast<int>(all.size()) == passes && differing_bytes == 0 &&
                       differing_times == 0 && digests.last_heap() <= digests.settled_heap();
    std::puts(exact ? "soak: exact" : "soak: FAILED");
    return exact ? 0 : 1;
}
