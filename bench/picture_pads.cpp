// Pad toggles, against a plain copy of the same picture bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pads/pads.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "picture/screen.h"

namespace {

void BM_PadToggle(benchmark::State& state) {
    const auto width = static_cast<std::uint16_t>(state.range(0));
    const auto height = static_cast<std::uint16_t>(state.range(1));
    // Widening one factor first makes the whole product a size_t: 64 by 48 gives 3072.
    const std::size_t bytes = std::size_t{width} * height;
    pc::sim::Machine machine;
    set_video_mode(pc::kMode320x200x256);
    auto* a = static_cast<Picture*>(std::calloc(bytes, 1));
    auto* b = static_cast<Picture*>(std::calloc(bytes, 1));
    // Registered once, outside the timed loop; the 36 here has to match the one passed to each
    // toggle.
    pad_register(36, a, b, width, height, 100, 80);
    for (auto _ : state) {
        pad_toggle(9, 36);
        benchmark::ClobberMemory();
    }
    pads_free_all();
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    // Counts one picture's bytes per toggle, so 32 by 32 adds 1024 an iteration, the same measure
    // the plain copy reports.
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void BM_Memcpy_PadBytes(benchmark::State& state) {
    const std::size_t bytes = std::size_t(state.range(0) * state.range(1));
    const std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> dest(bytes);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), bytes);
        // Lets the buffer's address escape, so that the clobber after it counts as a use of the
        // copied bytes and the compiler cannot drop the memcpy.
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

BENCHMARK(BM_PadToggle)->Args({32, 32})->Args({64, 48});
BENCHMARK(BM_Memcpy_PadBytes)->Args({32, 32})->Args({64, 48});

}  // namespace
