// Measurements as a designer asks for them: every measurement of the output node of the
// 20-variable active filter over a 640-segment sweep, from the netlist read to the last
// root refined.  It must stay within 20 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "../tests/graph/graph_rig.hpp"
#include "netlist_beside.hpp"
#include "graph/measured_output.hpp"

namespace {

void BM_AllMeasurementsActive20(benchmark::State& state) {
    auto r = graphtest::makeRig();
    r->load(netlistBeside("active20.net"), 24, 640);
    r->settings.startFrequency = 1e2L;
    r->settings.endFrequency = 1e6L;
    std::size_t found = 0;
    for (auto _ : state) {
        r->poleZeros = {};  // the poles and zeros searched each time, as at a first B
        analysis::Measurements m = graph::measureOutput(r->ws, 3);
        found = m.peakFrequency.has_value() + m.upperEdge.has_value() + m.unityCrossings.size();
        benchmark::DoNotOptimize(m);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_AllMeasurementsActive20)->Unit(benchmark::kMillisecond);

// The same asked again of the unchanged circuit (another B, the cursor's jump keys): the
// poles and zeros are those of the first search.
void BM_MeasurementsAgainActive20(benchmark::State& state) {
    auto r = graphtest::makeRig();
    r->load(netlistBeside("active20.net"), 24, 640);
    r->settings.startFrequency = 1e2L;
    r->settings.endFrequency = 1e6L;
    graph::measureOutput(r->ws, 3);
    for (auto _ : state) benchmark::DoNotOptimize(graph::measureOutput(r->ws, 3));
}
BENCHMARK(BM_MeasurementsAgainActive20)->Unit(benchmark::kMillisecond);

}  // namespace
