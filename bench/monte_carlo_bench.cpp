// Monte Carlo as a designer runs it: 1000 runs of the 20-variable active filter over a
// 641-point sweep, every value within its tolerance, on every processor.  It must stay
// within a second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "../tests/graph/graph_rig.hpp"
#include "analysis/monte_carlo.hpp"
#include "netlist_beside.hpp"

namespace {

// The filter read, a 641-point sweep from 100 rad/s to 1 Mrad/s, 1 % resistors, 5 % capacitors.
struct Setting {
    std::unique_ptr<graphtest::Rig> r = graphtest::makeRig();
    std::vector<Real> omegas;
    analysis::Tolerances t;
    explicit Setting(int runs) {
        r->load(netlistBeside("active20.net"), 24, 640);
        for (int k = 0; k <= 640; ++k) omegas.push_back(1e2L * std::pow(1e4L, k / 640.0L));
        std::string problem;
        t = *analysis::parseTolerances("R=1,C=5", r->ws.circuit, problem);
        t.runs = runs;
    }
};

void BM_MonteCarlo1000RunsActive20(benchmark::State& state) {
    Setting set(1000);
    auto& [r, omegas, t] = set;
    for (auto _ : state) {
        analysis::Spread s = analysis::monteCarlo(r->circuit, r->ota, omegas, 24, t);
        benchmark::DoNotOptimize(s);
    }
    state.counters["solves"] = 1000.0 * 641;
}
BENCHMARK(BM_MonteCarlo1000RunsActive20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
// The same work on one thread: the cost per point, whatever the machine's load.
void BM_MonteCarlo100RunsActive20OneThread(benchmark::State& state) {
    Setting set(100);
    auto& [r, omegas, t] = set;
    for (auto _ : state) benchmark::DoNotOptimize(analysis::monteCarlo(r->circuit, r->ota, omegas, 24, t, 1));
    state.counters["per_point_ns"] = benchmark::Counter(100.0 * 641, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonteCarlo100RunsActive20OneThread)->Unit(benchmark::kMillisecond);
}  // namespace
