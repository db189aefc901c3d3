// Build and solve per frequency point on three circuits of our own (bench/*.net), with
// the plain loop beside for the speed-up, and the full 641-point sweep of the ladder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "circuit/netlist_reader.hpp"
#include "numeric/derivative.hpp"
#include "numeric/plain_solver.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

namespace {

struct Loaded {
    std::unique_ptr<circuit::Circuit> circuit = std::make_unique<circuit::Circuit>();
    circuit::OtaParameters ota;
    numeric::SystemStorage storage;
    Real startOmega, endOmega;
};

Loaded& load(const char* name, Real startHz, Real endHz) {
    static std::vector<std::unique_ptr<Loaded>> kept;
    auto l = std::make_unique<Loaded>();
    std::string path = (std::filesystem::path(__FILE__).parent_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    platform::useTestConsole({});
    circuit::readNetlist(f, *l->circuit, l->ota, circuit::ReadOptions{false});
    std::fclose(f);
    numeric::initSystemStorage(l->storage);
    if (!numeric::allocateSystem(l->storage, l->circuit->variableCount, 1)) std::exit(1);
    l->startOmega = startHz * numeric::twoPi;
    l->endOmega = endHz * numeric::twoPi;
    kept.push_back(std::move(l));
    return *kept.back();
}

Loaded& ladder() {
    static Loaded& l = load("ladder100.net", 0.001L, 10.0L);
    return l;
}
Loaded& activeFilter() {
    static Loaded& l = load("active20.net", 10.0L, 100e3L);
    return l;
}
Loaded& dense() {
    static Loaded& l = load("dense100.net", 10.0L, 100e3L);
    return l;
}

// The frequency of point i of a 640-segment logarithmic sweep.
Real pointOmega(const Loaded& l, int i) { return l.startOmega * powl(l.endOmega / l.startOmega, i / 640.0L); }

template <bool plain>
void buildAndSolve(benchmark::State& state, Loaded& l) {
    int i = 0;
    for (auto _ : state) {
        numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
        bool ok = plain ? numeric::solvePlain(l.storage) : numeric::solveSystem(l.storage);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(numeric::entry(l.storage, 1, l.storage.lastColumn));
        i = (i + 1) % 641;
    }
    state.counters["variables"] = l.circuit->variableCount;
}

void buildOnly(benchmark::State& state, Loaded& l) {
    int i = 0;
    for (auto _ : state) {
        numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
        benchmark::DoNotOptimize(numeric::entry(l.storage, 1, 1));
        i = (i + 1) % 641;
    }
}

// The whole sweep as the graph computes it: build, solve, keep the solution vector.
void sweep(benchmark::State& state, Loaded& l) {
    std::vector<numeric::Complex> kept(static_cast<std::size_t>(641) * (l.circuit->variableCount + 1));
    for (auto _ : state) {
        for (int i = 0; i <= 640; ++i) {
            numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
            if (!numeric::solveSystem(l.storage)) std::exit(1);
            for (int k = 1; k <= l.circuit->variableCount; ++k)
                kept[i * (l.circuit->variableCount + 1) + k] = numeric::solutionValue(l.storage, k);
        }
        benchmark::DoNotOptimize(kept.data());
    }
}

// The same sweep with the derivative of every value with respect to s beside it.
void sweepWithSlope(benchmark::State& state, Loaded& l) {
    const std::size_t n = l.circuit->variableCount;
    std::vector<numeric::Complex> kept(641 * n), slopes(641 * n);
    for (auto _ : state) {
        for (int i = 0; i <= 640; ++i)
            if (!numeric::solveWithSlope(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage, &kept[i * n],
                                         &slopes[i * n]))
                std::exit(1);
        benchmark::DoNotOptimize(slopes.data());
    }
}

void BM_Ladder100(benchmark::State& s) { buildAndSolve<false>(s, ladder()); }
void BM_Ladder100Plain(benchmark::State& s) { buildAndSolve<true>(s, ladder()); }
void BM_Ladder100BuildOnly(benchmark::State& s) { buildOnly(s, ladder()); }
void BM_ActiveFilter20(benchmark::State& s) { buildAndSolve<false>(s, activeFilter()); }
void BM_ActiveFilter20Plain(benchmark::State& s) { buildAndSolve<true>(s, activeFilter()); }
void BM_Dense100(benchmark::State& s) { buildAndSolve<false>(s, dense()); }
void BM_Dense100Plain(benchmark::State& s) { buildAndSolve<true>(s, dense()); }
void BM_Ladder100Sweep641(benchmark::State& s) { sweep(s, ladder()); }
void BM_Ladder100Sweep641WithSlope(benchmark::State& s) { sweepWithSlope(s, ladder()); }
void BM_ActiveFilter20Sweep641(benchmark::State& s) { sweep(s, activeFilter()); }
void BM_ActiveFilter20Sweep641WithSlope(benchmark::State& s) { sweepWithSlope(s, activeFilter()); }

}  // namespace

BENCHMARK(BM_Ladder100);
BENCHMARK(BM_Ladder100Plain);
BENCHMARK(BM_Ladder100BuildOnly);
BENCHMARK(BM_ActiveFilter20);
BENCHMARK(BM_ActiveFilter20Plain);
BENCHMARK(BM_Dense100);
BENCHMARK(BM_Dense100Plain);
BENCHMARK(BM_Ladder100Sweep641)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ladder100Sweep641WithSlope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveFilter20Sweep641)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveFilter20Sweep641WithSlope)->Unit(benchmark::kMillisecond);
