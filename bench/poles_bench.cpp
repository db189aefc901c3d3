// Every pole and zero of the 20-variable active filter and of the 100-variable ladder,
// from the netlist in memory to the checked list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/poles_zeros.hpp"
#include "circuit/netlist_reader.hpp"
#include "platform/console.hpp"

namespace {

struct Read {
    std::unique_ptr<circuit::Circuit> circuit = std::make_unique<circuit::Circuit>();
    circuit::OtaParameters ota;
};

Read read(const char* name) {
    Read r;
    std::string path = (std::filesystem::path(__FILE__).parent_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    platform::useTestConsole({});
    circuit::readNetlist(f, *r.circuit, r.ota, circuit::ReadOptions{false});
    std::fclose(f);
    return r;
}

void run(benchmark::State& state, const char* name, int outputNode) {
    Read r = read(name);
    int column = circuit::variableOfNode(*r.circuit, outputNode);
    std::size_t poles = 0, zeros = 0;
    for (auto _ : state) {
        analysis::PoleZeroResult result = analysis::polesAndZeros(*r.circuit, r.ota, column);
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
