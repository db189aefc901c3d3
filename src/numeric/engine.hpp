#pragma once
// Which engine solves a sweep's points: the classic elimination (bit for bit the plain
// loop) or the sparse engine (sparse_engine.hpp), chosen per circuit and sweep by the
// work each would take, or forced.  Both give the same kinds of results and report the
// same run-time errors at the same points: the sparse engine hands every point it
// cannot vouch for to the classic elimination.
#include <cstdint>
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

enum class SolverChoice { automatic, classic, sparse };

// The work of a point in complex products, each engine's counted products plus what its
// steps cost apart from them, per variable (bench/sparse_bench.cpp, one thread: a
// product about 2.6 ns in either; the classic elimination's bookkeeping some 30 ns a
// variable, the sparse engine's gather, pivot and scatter some 65 ns).  The classic
// elimination is kept where its work is within classicShare of the sparse engine's.
constexpr std::uint64_t classicPerVariable = 12, sparsePerVariable = 25;
constexpr std::uint64_t classicShare = 2;

// What the choice found, for the notes and the tests.
struct SolverReport {
    bool sparse = false;
    std::uint64_t classicProducts = 0, sparseProducts = 0;
    int declined = 0;  // of the points tried, those the kept order declined
};

// Sets the engine of s (allocated for c) for a sweep: classic, or the sparse engine with
// an order analysed at points[0] (its pattern widened by builds at the other points and
// at two more beside points[0]).  Each strategy's order is then tried at every point
// given, and the one the fewest of them decline, then the one of fewer products, is kept.
// automatic takes the sparse engine where the classic elimination's work is above
// classicShare times its own.  The analysis runs without traps and reports no fault: a
// point that faults, or has no pivot sequence, leaves the classic elimination.  The
// matrix of s holds nothing usable afterwards.
SolverReport chooseSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                          const std::vector<ComplexFrequency>& points, SolverChoice choice);
inline SolverReport chooseSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                 ComplexFrequency reference, SolverChoice choice) {
    return chooseSolver(s, c, ota, std::vector<ComplexFrequency>{reference}, choice);
}
// The same engine (the same order) for another storage of the same circuit: a helper's.
void shareSolver(const SystemStorage& from, SystemStorage& to);

// Solves the system just built in s with its engine: solveSystem's contract (true with
// the solutions in the columns lastRow + 1..lastColumn; false for a singular point; a
// fault ends the program through the run-time error report), whichever engine ran.
bool solveBuilt(SystemStorage& s);
// The same, for a system built again with the matrix of the last solveBuilt and another
// right-hand side: the sparse engine reuses that solve's factors.
bool solveBuiltAgain(SystemStorage& s);

}  // namespace numeric
