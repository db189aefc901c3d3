// The table of a scripted --table run once its points are solved: the text of 641 rows
// of five numbers each, the part of a small run that is the program's own arithmetic
// after the sweep.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/graph/graph_rig.hpp"
#include "response/sweep.hpp"
#include "graph/response_table.hpp"
#include "netlist_beside.hpp"

namespace {

void tableOf(benchmark::State& state, std::string_view netlist, int outputNode) {
    auto r = graphtest::makeRig();
    r->load(netlist, outputNode, 640);
    r->settings.resolution = 1;
    r->setUpScales();
    response::Sweep sweep = graph::sweepOf(r->ws);
    response::computeSweep(sweep, 1);
    for (auto _ : state) benchmark::DoNotOptimize(graph::tableText(r->ws).size());
}

void BM_TableText641Butterworth5(benchmark::State& state) { tableOf(state, graphtest::butterworth5, 3); }
BENCHMARK(BM_TableText641Butterworth5)->Unit(benchmark::kMicrosecond);

void BM_TableText641RcLadder(benchmark::State& state) { tableOf(state, netlistBeside("rc100.net"), 100); }
BENCHMARK(BM_TableText641RcLadder)->Unit(benchmark::kMicrosecond);

}  // namespace
