// Build and solve per frequency point on circuits of our own (bench/*.net), with the plain
// loop beside for the speed-up and the floor of the work beside each (the products no
// order of the elimination leaves out, at the rate of products held in registers), and
// the full 641-point sweeps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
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

// The circuits of bench/ with their sweeps (Hz): the LC ladder, the 20-variable active
// filter, the transformer chain, 100 nodes of R and C fed by a voltage source, and 97
// ideal op-amp integrators side by side.
enum Bench { lcLadder, activeFilterBench, denseBench, rcLadderBench, filterBankBench };
Loaded& circuit(Bench which) {
    struct Source {
        const char* file;
        Real startHz, endHz;
    };
    static const Source sources[] = {{"ladder100.net", 0.001L, 10.0L}, {"active20.net", 10.0L, 100e3L},
                                     {"dense100.net", 10.0L, 100e3L}, {"rc100.net", 100.0L, 10e6L},
                                     {"bank97.net", 100.0L, 1e6L}};
    static Loaded* loaded[std::size(sources)] = {};
    if (!loaded[which]) loaded[which] = &load(sources[which].file, sources[which].startHz, sources[which].endHz);
    return *loaded[which];
}
Loaded& ladder() { return circuit(lcLadder); }
Loaded& activeFilter() { return circuit(activeFilterBench); }
Loaded& dense() { return circuit(denseBench); }
Loaded& rcLadder() { return circuit(rcLadderBench); }
Loaded& filterBank() { return circuit(filterBankBench); }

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

// Nanoseconds per complex product held in x87 registers, as the catch-up's strings take
// them: a chain h -= m·y, m = m·x over quotients read from memory as doubles.  The best of
// a few runs, so that the load of other tenants counts as little as it can.
double registerProductNs() {
    static const double rate = [] {
        constexpr int steps = 1024;
        std::vector<double> x(4 * steps);
        for (int k = 0; k < steps; ++k) {
            x[4 * k] = std::cos(k * 0.7), x[4 * k + 1] = std::sin(k * 0.7);  // |x| = 1: no overflow
            x[4 * k + 2] = 1e-3 * k, x[4 * k + 3] = -1e-3 * k;
        }
        double best = 1e300;
        for (int run = 0; run < 7; ++run) {
            Real mr = 1, mi = 0, hr = 0, hi = 0;
            const auto t0 = std::chrono::steady_clock::now();
            for (int pass = 0; pass < 200; ++pass)
                for (const double* p = x.data(); p < x.data() + 4 * steps; p += 4) {
                    const Real xr = p[0], xi = p[1], yr = p[2], yi = p[3];
                    hr = hr - (mr * yr - mi * yi);
                    hi = hi - (mr * yi + mi * yr);
                    const Real nr = mr * xr - mi * xi;
                    mi = mr * xi + mi * xr;
                    mr = nr;
                }
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize(hr + hi + mr + mi);
            best = std::min(best, ns / (2.0 * 200 * steps));
        }
        return best;
    }();
    return rate;
}

// The products of the plain loop with two factors that are not zero, over five points of
// the sweep: the work any order of the elimination must do.
double plainProducts(Loaded& l) {
    std::uint64_t products = 0;
    for (int i = 0; i <= 640; i += 160) {
        numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
        if (!numeric::solvePlain(l.storage, &products)) std::exit(1);
    }
    return products / 5.0;
}

// Build and solve on one thread, point after point, against that floor: "vs floor" is the
// time per point over (products × ns per product in registers).
void againstFloor(benchmark::State& state, Loaded& l) {
    const double products = plainProducts(l), rate = registerProductNs();
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
        benchmark::DoNotOptimize(numeric::solveSystem(l.storage));
        benchmark::DoNotOptimize(numeric::entry(l.storage, 1, l.storage.lastColumn));
        i = (i + 1) % 641;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    state.counters["products"] = products;
    state.counters["ns/product"] = rate;
    state.counters["vs floor"] = ns / state.iterations() / (products * rate);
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
void BM_FloorRcLadder100(benchmark::State& s) { againstFloor(s, rcLadder()); }
void BM_FloorFilterBank97(benchmark::State& s) { againstFloor(s, filterBank()); }
void BM_FloorActiveFilter20(benchmark::State& s) { againstFloor(s, activeFilter()); }
void BM_FloorLcLadder100(benchmark::State& s) { againstFloor(s, ladder()); }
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
BENCHMARK(BM_FloorRcLadder100);
BENCHMARK(BM_FloorFilterBank97);
BENCHMARK(BM_FloorActiveFilter20);
BENCHMARK(BM_FloorLcLadder100);
BENCHMARK(BM_Ladder100Sweep641WithSlope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveFilter20Sweep641)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveFilter20Sweep641WithSlope)->Unit(benchmark::kMillisecond);
