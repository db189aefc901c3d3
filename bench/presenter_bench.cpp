// Presenting one 640 x 480 frame by each path.  The terminal paths must stay well under
// 20 ms so that a graph can be refreshed while it is drawn; at 200 x 60 cells (sixel:
// the 1000 x 750 image xterm takes there; text: the whole window) at most 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "picture/png_writer.hpp"
#include "picture/presenters.hpp"
#include "picture/text_presenter.hpp"
#include "picture/test_pattern.hpp"

namespace {

const picture::Framebuffer& frame() {
    static bool drawn = false;
    if (!drawn) {
        platform::useTestConsole();
        int driver = picture::driverVga, mode = 2;
        picture::initGraph(driver, mode, "");
        picture::drawTestPattern();
        drawn = true;
    }
    return picture::framebuffer();
}

// Runs one presenter on the frame, counting the bytes it gives.
template <typename Present>
void measure(benchmark::State& state, Present present) {
    const auto& fb = frame();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string s = present(fb);
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Sixel at the pixel size of 80 x 25 cells of 10 x 20 and of 20 x 40 (a high-density
// screen), at the framebuffer's own size, and at what xterm takes at 200 x 60.
void BM_Sixel(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    measure(state, [&](const picture::Framebuffer& fb) { return picture::presentSixel(fb, w, h); });
}
BENCHMARK(BM_Sixel)->Args({640, 480})->Args({800, 500})->Args({1000, 750})->Args({1600, 1000})->Unit(benchmark::kMillisecond);

void BM_Kitty(benchmark::State& state) {
    measure(state, [](const picture::Framebuffer& fb) { return picture::presentKitty(fb, 1, 80, 25); });
}
BENCHMARK(BM_Kitty)->Unit(benchmark::kMillisecond);

void BM_Unicode(benchmark::State& state) {
    int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    measure(state, [&](const picture::Framebuffer& fb) { return picture::presentUnicode(fb, columns, rows); });
}
BENCHMARK(BM_Unicode)->Args({80, 25})->Args({240, 67})->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
    int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    measure(state, [&](const picture::Framebuffer& fb) { return picture::presentText(fb, columns, rows); });
}
BENCHMARK(BM_Text)->Args({80, 25})->Args({160, 50})->Args({200, 60})->Unit(benchmark::kMillisecond);

void BM_PngFile(benchmark::State& state) {
    const auto& fb = frame();
    char dir[] = "/tmp/kirvan-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string path = std::string(dir) + "/frame.png";
    for (auto _ : state) {
        if (!picture::writePng(fb, path)) state.SkipWithError("PNG not written");
    }
    std::remove(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_PngFile)->Unit(benchmark::kMillisecond);

}  // namespace
