// Build and solve per frequency point on circuits of our own (bench/*.net), with the plain
// loop beside for the speed-up and two floors of the work beside each (the products no
// order of the elimination leaves out, at the rate of the catch-up's products held in
// registers; and those with the quotients and the build's entries at their own rates),
// and the full 641-point sweeps.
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
    std::vector<Real> omegas;  // the sweep's 641 points, worked out once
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
    if (circuit::readNetlist(f, *l->circuit, l->ota, circuit::ReadOptions{false}).error) std::exit(1);
    std::fclose(f);
    numeric::initSystemStorage(l->storage);
    if (!numeric::allocateSystem(l->storage, l->circuit->variableCount, 1)) std::exit(1);
    l->startOmega = startHz * numeric::twoPi;
    l->endOmega = endHz * numeric::twoPi;
    for (int i = 0; i <= 640; ++i) l->omegas.push_back(l->startOmega * powl(l->endOmega / l->startOmega, i / 640.0L));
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
Real pointOmega(const Loaded& l, int i) { return l.omegas[i]; }

// One point as the program solves it: build and solve under one guard of the traps.
bool solvePoint(Loaded& l, int i) {
    return platform::withFpTraps([&] {
        numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
        return numeric::solveSystem(l.storage);
    });
}

template <bool plain>
void buildAndSolve(benchmark::State& state, Loaded& l) {
    int i = 0;
    for (auto _ : state) {
        bool ok = platform::withFpTraps([&] {
            numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
            return plain ? numeric::solvePlain(l.storage) : numeric::solveSystem(l.storage);
        });
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(numeric::entry(l.storage, 1, l.storage.lastColumn));
        i = (i + 1) % 641;
    }
    state.counters["variables"] = l.circuit->variableCount;
}

// The best of a few runs of f, in nanoseconds per unit of its work, so that the load of
// other tenants counts as little as it can.
template <class F>
double bestNs(double units, F f) {
    double best = 1e300;
    for (int run = 0; run < 7; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ns / units);
    }
    return best;
}

// Nanoseconds per complex product held in x87 registers, as the catch-up's strings take
// them: h -= m·y, m = m·x over quotients read as pairs of doubles, all four reals in
// registers.  The chain through m is what the strings wait on.
double registerProductNs() {
    static const double rate = [] {
        constexpr int steps = 1024;
        std::vector<double> x(8 * steps);
        for (int k = 0; k < steps; ++k) {
            const Real parts[4] = {cosl(k * 0.7L), sinl(k * 0.7L), 1e-3L * k / 3, -1e-3L * k / 7};  // |x| = 1
            for (int j = 0; j < 4; ++j) {
                x[8 * k + 2 * j] = static_cast<double>(parts[j]);
                x[8 * k + 2 * j + 1] = static_cast<double>(parts[j] - x[8 * k + 2 * j]);
            }
        }
        return bestNs(2.0 * 200 * steps, [&] {
            Real mr = 1, mi = 0, hr = 0, hi = 0;
            for (int pass = 0; pass < 200; ++pass)
                for (const double* p = x.data(); p < x.data() + 8 * steps; p += 8) {
                    const Real yr = Real(p[4]) + p[5], yi = Real(p[6]) + p[7];
                    hr = hr - (mr * yr - mi * yi);
                    hi = hi - (mr * yi + mi * yr);
                    const Real xr = Real(p[0]) + p[1], xi = Real(p[2]) + p[3];
                    const Real nr = mr * xr - mi * xi;
                    mi = mr * xi + mi * xr;
                    mr = nr;
                }
            benchmark::DoNotOptimize(hr + hi + mr + mi);
        });
    }();
    return rate;
}

// Nanoseconds per quotient of a pivot row, (ar·pr + ai·pi)/d and (ai·pr - ar·pi)/d, over
// entries that do not wait on each other, stored as the solver stores them.
double quotientNs() {
    static const double rate = [] {
        constexpr int entries = 256;
        std::vector<Real> a(2 * entries), x(2 * entries);
        for (int k = 0; k < 2 * entries; ++k) a[k] = 1 + 1e-3L * k;
        return bestNs(2000.0 * entries, [&] {
            const Real pr = 0.75L, pi = -0.5L, d = pr * pr + pi * pi;
            for (int pass = 0; pass < 2000; ++pass) {
                for (int k = 0; k < entries; ++k) {
                    const Real ar = a[2 * k], ai = a[2 * k + 1];
                    x[2 * k] = (ar * pr + ai * pi) / d;
                    x[2 * k + 1] = (ai * pr - ar * pi) / d;
                }
                benchmark::DoNotOptimize(x.data());
            }
        });
    }();
    return rate;
}

// Nanoseconds per part of an entry the build adds a stamp into: an x87 value read, added
// to and stored, over entries apart from each other (the build's entries are added to
// one after another, and an entry just stored is slower to read back: this is the best
// case).
double entryNs() {
    static const double rate = [] {
        constexpr int parts = 256;
        std::vector<Real> e(parts, 0.0L);
        return bestNs(2000.0 * parts, [&] {
            for (int pass = 0; pass < 2000; ++pass) {
                for (int k = 0; k < parts; ++k) e[k] += 1e-3L;
                benchmark::DoNotOptimize(e.data());
            }
        });
    }();
    return rate;
}

// The work of a point no order of the elimination can leave out, over five points of the
// sweep: the plain loop's products with two factors that are not zero, its quotients of
// entries that are not zero, and the parts of the built matrix that are not zero (each
// written by the build at least once).
struct Work {
    double products = 0, quotients = 0, parts = 0;
};
const Work& plainWork(Loaded& l) {
    static std::vector<std::pair<const Loaded*, Work>> known;
    for (const auto& [of, work] : known)
        if (of == &l) return work;
    std::uint64_t products = 0, quotients = 0, parts = 0;
    for (int i = 0; i <= 640; i += 160) {
        numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage);
        for (int r = 1; r <= l.storage.lastRow; ++r)
            for (int k = 1; k <= l.storage.lastColumn; ++k) {
                const numeric::Complex v = numeric::entry(l.storage, r, k);
                parts += (v.re != 0) + (v.im != 0);
            }
        if (!numeric::solvePlain(l.storage, &products, &quotients)) std::exit(1);
    }
    known.push_back({&l, {products / 5.0, quotients / 5.0, parts / 5.0}});
    return known.back().second;
}

// Build and solve on one thread, point after point, against the floors: "vs floor" is the
// time per point over (products × ns per product in registers), "vs work floor" over
// that plus quotients × ns per quotient plus built parts × ns per part.
void againstFloor(benchmark::State& state, Loaded& l) {
    const Work& work = plainWork(l);
    const double product = registerProductNs(), quotient = quotientNs(), part = entryNs();
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(solvePoint(l, i));
        benchmark::DoNotOptimize(numeric::entry(l.storage, 1, l.storage.lastColumn));
        i = (i + 1) % 641;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    const double perPoint = ns / state.iterations();
    const double floor = work.products * product;
    state.counters["products"] = work.products;
    state.counters["quotients"] = work.quotients;
    state.counters["built parts"] = work.parts;
    state.counters["ns/product"] = product;
    state.counters["ns/quotient"] = quotient;
    state.counters["ns/part"] = part;
    state.counters["vs floor"] = perPoint / floor;
    state.counters["vs work floor"] = perPoint / (floor + work.quotients * quotient + work.parts * part);
}

// The build alone, under the traps' guard as a point takes it (its share of a point).
void buildOnly(benchmark::State& state, Loaded& l) {
    int i = 0;
    for (auto _ : state) {
        platform::withFpTraps([&] { numeric::buildSystem(*l.circuit, l.ota, {0, pointOmega(l, i)}, l.storage); });
        benchmark::DoNotOptimize(numeric::entry(l.storage, 1, 1));
        i = (i + 1) % 641;
    }
}

// The whole sweep as the graph computes it: build, solve, keep the solution vector.
void sweep(benchmark::State& state, Loaded& l) {
    std::vector<numeric::Complex> kept(static_cast<std::size_t>(641) * (l.circuit->variableCount + 1));
    for (auto _ : state) {
        for (int i = 0; i <= 640; ++i) {
            if (!solvePoint(l, i)) std::exit(1);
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
void BM_FloorRcLadder100BuildOnly(benchmark::State& s) { buildOnly(s, rcLadder()); }
void BM_FloorFilterBank97BuildOnly(benchmark::State& s) { buildOnly(s, filterBank()); }
void BM_FloorActiveFilter20BuildOnly(benchmark::State& s) { buildOnly(s, activeFilter()); }
void BM_FloorLcLadder100BuildOnly(benchmark::State& s) { buildOnly(s, ladder()); }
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
BENCHMARK(BM_FloorRcLadder100BuildOnly);
BENCHMARK(BM_FloorFilterBank97BuildOnly);
BENCHMARK(BM_FloorActiveFilter20BuildOnly);
BENCHMARK(BM_FloorLcLadder100BuildOnly);
BENCHMARK(BM_Ladder100Sweep641WithSlope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveFilter20Sweep641)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveFilter20Sweep641WithSlope)->Unit(benchmark::kMillisecond);
