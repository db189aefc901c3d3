// The noise sweep against the plain sweep it rides on, both on one thread, side by side
// in one run (bench/noise_vs_table.sh compares whole processes on every processor): 641 points of the 100-variable LC ladder and of the 20-variable active filter,
// every point's output and input density and every element's share from one adjoint
// solve, against one build and solve a point keeping every value, by the classic
// elimination and by the engine the program chooses for the plain sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/noise.hpp"
#include "netlist_beside.hpp"
#include "circuit/netlist_reader.hpp"
#include "numeric/engine.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

namespace {

struct Noisy {
    std::unique_ptr<circuit::Circuit> circuit = std::make_unique<circuit::Circuit>();
    circuit::OtaParameters ota;
    numeric::SystemStorage storage;
    std::vector<Real> omegas;
    analysis::NoiseSetup setup;
};

// A netlist of bench/ over 641 logarithmic points from startHz to endHz, its noise at the
// output node (the last node) for its first source.
Noisy& load(const char* name, Real startHz, Real endHz) {
    static std::vector<std::unique_ptr<Noisy>> kept;
    auto l = std::make_unique<Noisy>();
    std::string text = netlistBeside(name);
    std::FILE* f = fmemopen(text.data(), text.size(), "rb");
    if (text.empty() || !f) std::exit(1);
    platform::useTestConsole({});
    if (circuit::readNetlist(f, *l->circuit, l->ota, circuit::ReadOptions{false}).error) std::exit(1);
    std::fclose(f);
    numeric::initSystemStorage(l->storage);
    if (!numeric::allocateSystem(l->storage, l->circuit->variableCount, 1)) std::exit(1);
    for (int i = 0; i <= 640; ++i)
        l->omegas.push_back(startHz * numeric::twoPi * powl(endHz / startHz, i / 640.0L));
    const circuit::Circuit& c = *l->circuit;
    l->setup = {c.nodeCount, 0, analysis::firstIndependentSource(c), analysis::noiseSources(c, 27)};
    kept.push_back(std::move(l));
    return *kept.back();
}

Noisy& ladder() {
    static Noisy& l = load("ladder100.net", 0.001L, 10);
    return l;
}
Noisy& activeFilter() {
    static Noisy& l = load("active20.net", 10, 100e3L);
    return l;
}

void plainSweep(benchmark::State& state, Noisy& l) {
    const int n = l.circuit->variableCount;
    std::vector<numeric::Complex> kept(641 * static_cast<std::size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i <= 640; ++i) {
            const bool solved = platform::withFpTraps([&] {
                numeric::buildSystem(*l.circuit, l.ota, {0, l.omegas[i]}, l.storage);
                return numeric::solveSystem(l.storage);
            });
            if (!solved) std::exit(1);
            for (int k = 1; k <= n; ++k) kept[i * n + k - 1] = numeric::solutionValue(l.storage, k);
        }
        benchmark::DoNotOptimize(kept.data());
    }
}

// The plain sweep with the engine the program would choose for it (the sparse engine on
// the ladder), on a system of its own.
void chosenSweep(benchmark::State& state, Noisy& l) {
    const int n = l.circuit->variableCount;
    numeric::SystemStorage storage;
    numeric::initSystemStorage(storage);
    if (!numeric::allocateSystem(storage, n, 1)) std::exit(1);
    std::vector<numeric::ComplexFrequency> at;
    for (int i : {320, 0, 160, 480, 640}) at.push_back({0, l.omegas[i]});
    const numeric::SolverReport report =
        numeric::chooseSolver(storage, *l.circuit, l.ota, at, numeric::SolverChoice::automatic);
    std::vector<numeric::Complex> kept(641 * static_cast<std::size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i <= 640; ++i) {
            const bool solved = platform::withFpTraps([&] {
                numeric::buildSystem(*l.circuit, l.ota, {0, l.omegas[i]}, storage);
                return numeric::solveBuilt(storage);
            });
            if (!solved) std::exit(1);
            for (int k = 1; k <= n; ++k) kept[i * n + k - 1] = numeric::solutionValue(storage, k);
        }
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["sparse"] = report.sparse;
    numeric::releaseSystem(storage);
}

void noiseSweep(benchmark::State& state, Noisy& l) {
    for (auto _ : state) {
        analysis::NoiseSweep sweep = analysis::noiseSweep(*l.circuit, l.ota, l.storage, l.setup, l.omegas, 1);
        if (sweep.singularPoints) std::exit(1);
        benchmark::DoNotOptimize(sweep.output.data());
    }
    state.counters["sources"] = static_cast<double>(l.setup.sources.size());
}

void BM_NoiseLadder100Plain(benchmark::State& s) { plainSweep(s, ladder()); }
void BM_NoiseLadder100Chosen(benchmark::State& s) { chosenSweep(s, ladder()); }
void BM_NoiseLadder100Noise(benchmark::State& s) { noiseSweep(s, ladder()); }
void BM_NoiseActiveFilter20Plain(benchmark::State& s) { plainSweep(s, activeFilter()); }
void BM_NoiseActiveFilter20Chosen(benchmark::State& s) { chosenSweep(s, activeFilter()); }
void BM_NoiseActiveFilter20Noise(benchmark::State& s) { noiseSweep(s, activeFilter()); }

}  // namespace

BENCHMARK(BM_NoiseLadder100Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseLadder100Chosen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseLadder100Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseActiveFilter20Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseActiveFilter20Chosen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseActiveFilter20Noise)->Unit(benchmark::kMillisecond);
