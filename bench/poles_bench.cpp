// Every pole and zero of the 20-variable active filter and of the 100-variable ladder,
// from the netlist in memory to the checked list.
#include <benchmark/benchmark.h>

#include "../tests/graph/graph_rig.hpp"
#include "analysis/poles_zeros.hpp"
#include "netlist_beside.hpp"

namespace {

void run(benchmark::State& state, const char* name, int outputNode) {
    auto r = graphtest::makeRig();
    r->load(netlistBeside(name), outputNode, 64);
    std::size_t poles = 0, zeros = 0;
    for (auto _ : state) {
        analysis::PoleZeroResult result = analysis::polesAndZeros(r->circuit, r->ota, r->plot.outputVariable);
        if (result.status != analysis::PoleZeroStatus::ok) state.SkipWithError("analysis failed");
        poles = result.poles.size(), zeros = result.zeros.size();
    }
    state.counters["poles"] = static_cast<double>(poles);
    state.counters["zeros"] = static_cast<double>(zeros);
}

void PolesActive20(benchmark::State& state) { run(state, "active20.net", 24); }
void PolesLadder100(benchmark::State& state) { run(state, "ladder100.net", 100); }
BENCHMARK(PolesActive20)->Unit(benchmark::kMillisecond);
BENCHMARK(PolesLadder100)->Unit(benchmark::kMillisecond);

}  // namespace
