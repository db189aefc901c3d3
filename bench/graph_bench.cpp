// The graph as the user feels it: from a key to the finished pass, and the first pass
// of a large circuit, each with the presentation of the final frame.  Both must stay
// well under 100 ms.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../tests/graph/graph_rig.hpp"
#include "netlist_beside.hpp"
#include "graph/graph_commands.hpp"
#include "response/sweep.hpp"
#include "picture/presenters.hpp"

namespace {

std::unique_ptr<graphtest::Rig> rigFor(const char* netlist, int outputNode) {
    auto r = graphtest::makeRig();
    r->load(netlistBeside(netlist), outputNode);
    return r;
}

// One pass of the graph screen (it ends waiting for the next key).
void pass(graphtest::Rig& r) { r.show(); }

// How the frame reaches the terminal: none, Unicode half blocks at 80 x 25, or sixel at
// the pixel size of 80 x 25 cells of 10 x 20.
void present(int how) {
    const auto& fb = picture::framebuffer();
    if (how == 1) benchmark::DoNotOptimize(picture::presentUnicode(fb, 80, 25).size());
    if (how == 2) benchmark::DoNotOptimize(picture::presentSixel(fb, 800, 500).size());
}

// 20 variables, every point solved at resolution 1; the key "A" halves the axis, so the
// pass solves the 160 odd points and draws all 321.
void BM_ZoomKeyToFinishedPass20(benchmark::State& state) {
    auto r = rigFor("ladder20.net", 20);
    r->settings.resolution = 1;
    pass(*r);
    const graph::AnalysisSettings settings = r->settings;
    std::vector<std::vector<numeric::Complex>> blocks;
    for (int i = 0; i <= 320; ++i) blocks.emplace_back(r->store.curveStore[i], r->store.curveStore[i] + 20);
    for (auto _ : state) {
        state.PauseTiming();
        r->settings = settings;
        for (int i = 0; i <= 320; ++i) {
            std::copy(blocks[i].begin(), blocks[i].end(), r->store.curveStore[i]);
            r->store.pointComputed[i] = true;
        }
        state.ResumeTiming();
        graph::applyGraphCommand(r->ws, 'A');
        pass(*r);
        present(static_cast<int>(state.range(0)));
    }
}
BENCHMARK(BM_ZoomKeyToFinishedPass20)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Every point marked unsolved, then the pass that solves them again and the frame's
// presentation (state.range(0)), timed.
void solveAgainAndShow(benchmark::State& state, graphtest::Rig& r) {
    for (auto _ : state) {
        state.PauseTiming();
        response::clearComputed(r.store, r.settings.segmentCount);
        state.ResumeTiming();
        pass(r);
        present(static_cast<int>(state.range(0)));
    }
}

// 100 variables, nothing solved yet: the first pass of the defaults solves 161 points.
void BM_FirstPassDefaults100(benchmark::State& state) {
    auto r = rigFor("ladder100.net", 100);
    solveAgainAndShow(state, *r);
}
BENCHMARK(BM_FirstPassDefaults100)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Held to one processor (the pass then solves on this thread alone) or not.
struct OneCore {
    cpu_set_t all;
    bool held;
    explicit OneCore(bool hold) : held(hold) {
        sched_getaffinity(0, sizeof all, &all);
        if (!held) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() {
        if (held) sched_setaffinity(0, sizeof all, &all);
    }
};

// A key that makes every point be solved again (an element retuned, the segments
// changed): 641 points at resolution 1 on 100-variable circuits, the LC ladder, the RC
// ladder fed by a voltage source and the bank of 97 op-amp integrators, with the
// presentation of the final frame (none, Unicode, sixel), on every processor and on one.
void everyPointAgain(benchmark::State& state, const char* netlist, int node) {
    auto r = rigFor(netlist, node);
    r->settings.resolution = 1;
    response::releaseCurveStore(r->store);
    response::allocateCurveStore(r->store, 640, r->circuit.variableCount);
    r->settings.segmentCount = 640;
    const OneCore core(state.range(1) != 0);
    solveAgainAndShow(state, *r);
}
void BM_EveryPointAgainLc100(benchmark::State& s) { everyPointAgain(s, "ladder100.net", 100); }
void BM_EveryPointAgainRc100(benchmark::State& s) { everyPointAgain(s, "rc100.net", 100); }
void BM_EveryPointAgainBank97(benchmark::State& s) { everyPointAgain(s, "bank97.net", 195); }
BENCHMARK(BM_EveryPointAgainLc100)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryPointAgainRc100)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryPointAgainBank97)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A pass that solves nothing (a vertical zoom, a node change): labels, grid, 161 points.
void BM_RedrawWithoutSolving100(benchmark::State& state) {
    auto r = rigFor("ladder100.net", 100);
    pass(*r);
    for (auto _ : state) pass(*r);
}
BENCHMARK(BM_RedrawWithoutSolving100)->Unit(benchmark::kMillisecond);

// A logarithmic axis over 4000 decades: 36,000 grid lines on some 570 columns.  The
// points are stored; the pass is labels, grid and curves.
void BM_RedrawOverFourThousandDecades(benchmark::State& state) {
    auto r = rigFor("ladder20.net", 20);
    r->settings.startFrequency = 1e-2000L;
    r->settings.endFrequency = 1e2000L;
    pass(*r);
    for (auto _ : state) pass(*r);
}
BENCHMARK(BM_RedrawOverFourThousandDecades)->Unit(benchmark::kMillisecond);

// The whole 641-point logarithmic sweep of the 100-variable ladder from 0.001 Hz to
// 10 Hz, as scripted runs compute it: the store's blocks, the helper threads and every
// point, shared among the processors.
void BM_Ladder100Sweep641AllThreads(benchmark::State& state) {
    auto r = rigFor("ladder100.net", 100);
    r->settings.frequencyInHertz = true;
    r->settings.startFrequency = 0.001L;
    r->settings.endFrequency = 10;
    r->settings.segmentCount = 640;
    platform::withFpTraps([&] { graph::setUpScales(r->plot, r->settings, r->layout); });
    for (auto _ : state) {
        state.PauseTiming();
        response::releaseCurveStore(r->store);
        state.ResumeTiming();
        response::Sweep sweep = graph::sweepOf(r->ws);
        response::computeSweep(sweep);
        benchmark::DoNotOptimize(r->store.curveStore[640][99]);
    }
}
BENCHMARK(BM_Ladder100Sweep641AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
