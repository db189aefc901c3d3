#pragma once
// Which engine solves a sweep's points: the classic elimination (bit for bit the plain
// loop) or the sparse engine (sparse_engine.hpp), chosen per circuit and sweep by the
// work each would take, or forced.  Both give the same kinds of results and report the
// same run-time errors at the same points: the sparse engine hands every point it
// cannot vouch for to the classic elimination.
#include <cstdint>
#include <memory>
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

enum class SolverChoice { automatic, classic, sparse };

// The cost of a point, estimated from what the choice counts, in nanoseconds: measured
// per point on one thread (bench/sparse_bench.cpp, here): the classic elimination some
// 70 ns a variable and 2.9 ns a product (its strings in registers), the sparse engine
// some 130 ns a variable (build, gather, pivot, two substitutions and a residual) and 5 ns a
// product.  The classic elimination is kept unless it is estimated above classicShare
// times the sparse engine's cost; the factor stands for what the estimate misses.
constexpr double classicNsPerVariable = 70, classicNsPerProduct = 2.9;
constexpr double sparseNsPerVariable = 130, sparseNsPerProduct = 5;
constexpr double classicShare = 1.5;

// What the choice found, for the notes and the tests.
struct SolverReport {
    bool sparse = false;
    std::uint64_t classicProducts = 0, sparseProducts = 0;
    int declined = 0;  // of the points tried, those the kept order declined
    bool reused = false;  // chooseSolverKept kept the last choice
};

// Sets the engine of s (allocated for c) for a sweep: classic, or the sparse engine with
// an order analysed at points[0] (its pattern widened by builds at the other points and
// at two more beside points[0]).  Each strategy's order is then tried at every point
// given, and the one the fewest of them decline, then the one of fewer products, is kept.
// automatic takes the sparse engine where the classic elimination's cost is estimated above
// classicShare times its own.  The analysis runs without traps and reports no fault: a
// point that faults, or has no pivot sequence, leaves the classic elimination.  The
// matrix of s holds nothing usable afterwards.
SolverReport chooseSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                          const std::vector<ComplexFrequency>& points, SolverChoice choice);
inline SolverReport chooseSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                 ComplexFrequency reference, SolverChoice choice) {
    return chooseSolver(s, c, ota, std::vector<ComplexFrequency>{reference}, choice);
}
// chooseSolver for a sweep after sweep of one storage (the interactive passes): the
// choice is kept in s, and the next call reuses it, order, pivots and analysis, while the
// circuit's pattern at the points is the one it was made for (a stepped element value
// keeps it) and the kept order declines no more of the points than it did of its own;
// otherwise it chooses again.  report.reused tells which.
SolverReport chooseSolverKept(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                              const std::vector<ComplexFrequency>& points, SolverChoice choice);
// What chooseSolverKept keeps.
struct KeptSolver {
    SolverChoice choice = SolverChoice::automatic;
    std::vector<Word> pattern;  // the built pattern at the points, as the choice saw it
    std::shared_ptr<const SparsePlan> plan;  // null: the classic elimination, by its cost
    SolverReport report;
};
// The same for the adjoint system Aᵀ with the right-hand side d (adjoint.hpp), whose
// pattern is the transposed one: automatic takes the sparse engine where the forward
// system would take it.  Its plan serves solveAdjoint alone, and the forward solves of s
// go to the classic elimination while it holds.
SolverReport chooseAdjointSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                 const std::vector<ComplexFrequency>& points, const Complex* d, SolverChoice choice);
// The same engine (the same order) for another storage of the same circuit: a helper's.
void shareSolver(const SystemStorage& from, SystemStorage& to);

// Solves the system just built in s with its engine: solveSystem's contract (true with
// the solutions in the columns lastRow + 1..lastColumn; false for a singular point; a
// fault ends the program through the run-time error report), whichever engine ran.
bool solveBuilt(SystemStorage& s);
// The same for the adjoint system just built (buildTransposedSystem).
bool solveBuiltAdjoint(SystemStorage& s);
// The same, for a system built again with the matrix of the last solveBuilt and another
// right-hand side: the sparse engine reuses that solve's factors.
bool solveBuiltAgain(SystemStorage& s);
// Right after solveBuilt (or solveBuiltAgain) of a matrix A: the adjoint Aᵀ·y = d from the
// sparse engine's factors of that solve, d and y laid out as solveAdjoint's
// (adjoint.hpp).  False when that solve was not the sparse engine's (the caller then
// solves the adjoint by solveAdjoint).
bool solveBuiltTransposed(SystemStorage& s, const Complex* d, Complex* y);

}  // namespace numeric
