// How well the screen's sharp blocks survive 4:2:0 video at each picture size: the pictures
// drawn as the renderer draws them (each colour sample the mean of four pixels), brought back
// to RGB as a player does (bilinear colour), and compared with the exact picture. Two kinds of
// screen: pads of one-pixel lines, the worst case, and the demo's own frames.
//
// Counters: the mean error (0 to 255, the largest of a pixel's three channels, over the picture
// area) and the share of pixels that are off by more than 24, which shows as a coloured fringe.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media.h"
#include "render/encoders/av.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using render::FrameSize;
using render::Image;

constexpr int kVisible = 24;

// One-pixel stripes of the VGA's pure colours on grey, in rows and in columns, every phase.
Image line_screen() {
    Image image{320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 81), {}};
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool rows = x < 160;
            const int line = rows ? y : x;
            if (line % 2 == 0) continue;
            const auto& c = colours[(rows ? x / 40 : y / 50) % 4];
            std::copy(c, c + 3, image.rgb.data() + (std::size_t(y) * 320 + x) * 3);
        }
    return image;
}

// The demo at moments when several pads are struck, as the renderer's raw snapshots.
std::vector<Image> demo_screens(const fs::path& dir) {
    const fs::path demo = render_test::demo_dir();
    std::vector<std::string> args;
    const char* times[] = {"2", "6.1", "10.3", "20"};
    for (const char* t : times)
        args.insert(args.end(), {"--snapshot", std::string(t) + ":" + (dir / t).string() + ".png"});
    args.insert(args.end(), {"--raw", "--until", "21", (demo / "demo.mid").string()});
    if (render_test::run_render(args, demo).status != 0) return {};
    std::vector<Image> screens;
    for (const char* t : times) {
        const render_test::Picture p = render_test::read_png(dir / (std::string(t) + ".png"));
        screens.push_back({p.width, p.height, p.rgb, {}});
    }
    return screens;
}

struct Error {
    double sum = 0;
    std::size_t pixels = 0, visible = 0;
};

void measure(const Image& screen, const FrameSize& size, Error& error) {
    render::av::PaletteConverter palette;
    if (!palette.open(size, AV_PIX_FMT_YUV420P)) return;
    const render::av::Frame frame =
        render::av::picture_frame(size.width, size.height, AV_PIX_FMT_YUV420P);
    if (!frame || !palette.draw(screen, *frame)) return;
    std::unique_ptr<SwsContext, render::av::FreeSws> back(sws_getContext(
        size.width, size.height, AV_PIX_FMT_YUV420P, size.width, size.height, AV_PIX_FMT_RGB24,
        SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    std::vector<std::uint8_t> rgb(std::size_t(size.width) * size.height * 3);
    std::uint8_t* planes[] = {rgb.data()};
    const int strides[] = {size.width * 3};
    sws_scale(back.get(), frame->data, frame->linesize, 0, size.height, planes, strides);
    const Image exact = render::fit(screen, size);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(rgb[i + c] - exact.rgb[i + c]));
        error.sum += worst;
        ++error.pixels;
        if (worst > kVisible) ++error.visible;
    }
}

void BM_ChromaError(benchmark::State& state) {
    const FrameSize size{static_cast<int>(state.range(0)),
                         static_cast<int>(state.range(0)) * 3 / 4};
    const render_test::TestBand scratch;
    const std::vector<Image> demo = demo_screens(scratch.dir());
    if (demo.empty()) {
        state.SkipWithError("the demo could not be rendered");
        return;
    }
    Error lines, frames;
    for (auto _ : state) {
        lines = frames = {};
        measure(line_screen(), size, lines);
        for (const Image& screen : demo) measure(screen, size, frames);
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
    const auto mean = [](const Error& e) { return e.pixels == 0 ? 0 : e.sum / e.pixels; };
    const auto share = [](const Error& e) {
        return e.pixels == 0 ? 0 : 100.0 * static_cast<double>(e.visible) / e.pixels;
    };
    state.counters["lines_mean"] = mean(lines);
    state.counters["lines_visible_pct"] = share(lines);
    state.counters["demo_mean"] = mean(frames);
    state.counters["demo_visible_pct"] = share(frames);
}

BENCHMARK(BM_ChromaError)
    ->Arg(640)
    ->Arg(960)
    ->Arg(1280)
    ->Arg(1440)
    ->Arg(1600)
    ->Arg(1920)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
