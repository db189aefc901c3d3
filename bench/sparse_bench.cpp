// A point of each circuit of bench/ built and solved by either engine (the classic
// elimination, the sparse engine with its order fixed for the sweep), one thread, with
// what the engine choice counted: the figures the choice's factor rests on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "circuit/netlist_reader.hpp"
#include "numeric/engine.hpp"
#include "numeric/sparse_engine.hpp"
#include "numeric/stamps.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

namespace {

// Times two separate things: building and solving a circuit's equations at one frequency, and
// turning a number into text. For the first, load fills one Loaded outside the timed loop: netlist
// read, storage sized from the variable count, sweep laid out, engine chosen last because it needs
// all of these. perPoint then steps through that sweep, reusing the same storage, and attaches the
// choice's report as counters. The text benchmarks share nothing with this but draw identical
// values from csvValues.
struct Loaded {
    std::unique_ptr<circuit::Circuit> circuit = std::make_unique<circuit::Circuit>();
    circuit::OtaParameters ota;
    numeric::SystemStorage storage;
    std::vector<Real> omegas;
    numeric::SolverReport report;
};

std::unique_ptr<Loaded> load(const char* name, Real startHz, Real endHz, numeric::SolverChoice choice) {
    auto l = std::make_unique<Loaded>();
    // Netlists are looked up relative to this source's path as the compiler recorded it, so a name
    // such as "../examples/butter5.net" starts from bench/.
    const std::string path = (std::filesystem::path(__FILE__).parent_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::perror(path.c_str());
        // Ends the whole program, so benchmarks registered later do not run either.
        std::exit(1);
    }
    // Must come before the reader, which may write to or prompt on the console; here no keys are
    // queued.
    platform::useTestConsole({});
    circuit::readNetlist(f, *l->circuit, l->ota, circuit::ReadOptions{false});
    std::fclose(f);
    numeric::initSystemStorage(l->storage);
    if (!numeric::allocateSystem(l->storage, l->circuit->variableCount, 1)) std::exit(1);
    // 641 points evenly spaced in the logarithm of frequency, both ends included. From 100 Hz to
    // 10 MHz, five decades, that is 128 steps a decade, and i = 320 falls at the geometric mean,
    // about 31.6 kHz. The divisor 640.0L keeps the exponent from being an integer division.
    for (int i = 0; i <= 640; ++i) l->omegas.push_back(startHz * numeric::twoPi * powl(endHz / startHz, i / 640.0L));
    std::vector<numeric::ComplexFrequency> points;
    // Five sample points s = jω for the choice: the middle of the sweep first, then its ends and
    // quarters. The indices rely on the 641 entries pushed above.
    for (int i : {320, 0, 160, 480, 640}) points.push_back({0, l->omegas[i]});
    l->report = numeric::chooseSolver(l->storage, *l->circuit, l->ota, points, choice);
    return l;
}

void perPoint(benchmark::State& state, const char* name, Real startHz, Real endHz, numeric::SolverChoice choice) {
    auto l = load(name, startHz, endHz, choice);
    int i = 0;
    for (auto _ : state) {
        // The timed work is the matrix build as well as the solve, plus the cost of entering and
        // leaving the trap scope.
        bool ok = platform::withFpTraps([&] {
            numeric::buildSystem(*l->circuit, l->ota, {0, l->omegas[i]}, l->storage);
            return numeric::solveBuilt(l->storage);
        });
        benchmark::DoNotOptimize(ok);
        // Wraps from 640 to 0, so the mean time covers the sweep rather than one frequency; 641
        // must match the number of omegas.
        i = (i + 1) % 641;
    }
    state.counters["variables"] = l->circuit->variableCount;
    // Tells which engine an automatic run ended up with. These counters come from load's single
    // choice, not from the timed iterations.
    state.counters["sparse"] = l->report.sparse;
    state.counters["classic_products"] = static_cast<double>(l->report.classicProducts);
    state.counters["sparse_products"] = static_cast<double>(l->report.sparseProducts);
}

constexpr auto classic = numeric::SolverChoice::classic;
constexpr auto sparse = numeric::SolverChoice::sparse;
constexpr auto automatic = numeric::SolverChoice::automatic;

}  // namespace

BENCHMARK_CAPTURE(perPoint, RcLadder100Auto, "rc100.net", 100.0L, 10e6L, automatic);
BENCHMARK_CAPTURE(perPoint, LcLadder100Auto, "ladder100.net", 0.001L, 10.0L, automatic);
BENCHMARK_CAPTURE(perPoint, Bank97Auto, "bank97.net", 100.0L, 1e6L, automatic);
BENCHMARK_CAPTURE(perPoint, ActiveFilter20Auto, "active20.net", 10.0L, 100e3L, automatic);
BENCHMARK_CAPTURE(perPoint, Dense100Auto, "dense100.net", 10.0L, 100e3L, automatic);
BENCHMARK_CAPTURE(perPoint, Butter5Auto, "../examples/butter5.net", 0.03L, 0.8L, automatic);

namespace {

}  // namespace

// The same circuits with the engine forced. File and range must stay equal to those of the Auto
// line, or the times no longer compare.
BENCHMARK_CAPTURE(perPoint, RcLadder100Classic, "rc100.net", 100.0L, 10e6L, classic);
BENCHMARK_CAPTURE(perPoint, RcLadder100Sparse, "rc100.net", 100.0L, 10e6L, sparse);
BENCHMARK_CAPTURE(perPoint, LcLadder100Classic, "ladder100.net", 0.001L, 10.0L, classic);
BENCHMARK_CAPTURE(perPoint, LcLadder100Sparse, "ladder100.net", 0.001L, 10.0L, sparse);
BENCHMARK_CAPTURE(perPoint, Bank97Classic, "bank97.net", 100.0L, 1e6L, classic);
BENCHMARK_CAPTURE(perPoint, Bank97Sparse, "bank97.net", 100.0L, 1e6L, sparse);
BENCHMARK_CAPTURE(perPoint, ActiveFilter20Classic, "active20.net", 10.0L, 100e3L, classic);
BENCHMARK_CAPTURE(perPoint, ActiveFilter20Sparse, "active20.net", 10.0L, 100e3L, sparse);
BENCHMARK_CAPTURE(perPoint, Dense100Classic, "dense100.net", 10.0L, 100e3L, classic);
BENCHMARK_CAPTURE(perPoint, Dense100Sparse, "dense100.net", 10.0L, 100e3L, sparse);
BENCHMARK_CAPTURE(perPoint, Butter5Classic, "../examples/butter5.net", 0.03L, 0.8L, classic);
BENCHMARK_CAPTURE(perPoint, Butter5Sparse, "../examples/butter5.net", 0.03L, 0.8L, sparse);
BENCHMARK_CAPTURE(perPoint, Grid9Classic, "grid9.net", 10.0L, 1e6L, classic);
BENCHMARK_CAPTURE(perPoint, Grid9Auto, "grid9.net", 10.0L, 1e6L, automatic);
BENCHMARK_CAPTURE(perPoint, Biquads24Classic, "biquads24.net", 10.0L, 1e6L, classic);
BENCHMARK_CAPTURE(perPoint, Biquads24Auto, "biquads24.net", 10.0L, 1e6L, automatic);
BENCHMARK_CAPTURE(perPoint, Grid9Sparse, "grid9.net", 10.0L, 1e6L, sparse);
BENCHMARK_CAPTURE(perPoint, Biquads24Sparse, "biquads24.net", 10.0L, 1e6L, sparse);

// The CSV's 21-digit numbers: printf's "%.20Le" and our own exact routine, on values
// where circuits live.
#include <random>

#include "shell/exact_decimal.hpp"

namespace {

// The fixed seed gives both text benchmarks the same numbers. Magnitudes are spread evenly by
// decade up to 1e5, then scaled by a signed factor: exponent -3 and unit -0.5 give -0.0005.
std::vector<Real> csvValues() {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> exponent(-20, 5), unit(-1, 1);
    std::vector<Real> v(4096);
    for (Real& x : v) x = powl(10.0L, static_cast<Real>(exponent(random))) * static_cast<Real>(unit(random));
    return v;
}

void BM_CsvNumberPrintf(benchmark::State& state) {
    const std::vector<Real> values = csvValues();
    // Room to spare: sign, digit, point, 20 decimals and an exponent of up to four digits take 29
    // characters, plus the terminator.
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.20Le", values[i++ % values.size()]));
    }
}
void BM_CsvNumberOwn(benchmark::State& state) {
    const std::vector<Real> values = csvValues();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(shell::scientific21(values[i++ % values.size()], buffer));
}

}  // namespace

BENCHMARK(BM_CsvNumberPrintf);
BENCHMARK(BM_CsvNumberOwn);
