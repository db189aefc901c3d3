#pragma once
// Monte Carlo over tolerances: the circuit solved along a sweep with every element value
// drawn within its tolerance, run after run, and the spread of the output node's gain at
// each point (lowest, highest, 5 % and 95 %).  The nominal circuit is never touched:
// each thread draws into a copy of its own.  Run r draws from a generator seeded by the
// seed and r alone, so the envelope is the same whatever the number of threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/engine.hpp"

namespace analysis {

// The most runs a Monte Carlo analysis takes, at the menu's question as with --monte-carlo.
constexpr int maxMonteCarloRuns = 100000;

struct Tolerances {
    // Per cent, by kind (the catalogue's order) and by element name (upper case, CP437);
    // an element's own tolerance wins over its kind's.
    Real byKind[19] = {};
    std::vector<std::pair<std::string, Real>> byElement;
    bool gaussian = false;  // uniform within ±t, else normal with 3σ = t, cut at ±3σ
    std::uint64_t seed = 1;
    int runs = 100;
};

// "R=1,C=5,R12=0.1": a kind's letter, or an element's name, '=' and per cent below 100.
// Nothing when a part is not of that form, a per cent is negative or 100 or more, or no
// element of the circuit has that kind or name; the problem (CP437) then names the part.
std::optional<Tolerances> parseTolerances(std::string_view text, const circuit::Circuit& c, std::string& problem);
// A seed as typed: a whole number from -2147483648 to 4294967295 (a negative one as its
// two's complement in 64 bits, as the menu's has always been).
std::optional<std::uint64_t> parseSeed(std::string_view text);
// The tolerance in per cent of every value of element e.
Real toleranceOf(const Tolerances& t, const circuit::ElementRecord& e);

struct Spread {
    std::vector<Real> minDb, maxDb, p05Db, p95Db;  // per point; NaN where no run solved
    int runs = 0;
};

// omegas: the sweep's points in rad/s (s = jω).  Arithmetic faults end the program as a
// sweep's do; a run singular at a point leaves that point out of the statistics.
// The runs are solved by the engine chosen for the nominal circuit (engine.hpp).
Spread monteCarlo(const circuit::Circuit& nominal, const circuit::OtaParameters& ota, const std::vector<Real>& omegas,
                  int node, const Tolerances& tolerances, int threads = 0,
                  numeric::SolverChoice solver = numeric::SolverChoice::automatic);

}  // namespace analysis
