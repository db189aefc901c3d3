#pragma once
// Iterative refinement of a solve, for stiff circuits: where a huge admittance sits beside
// small ones (a small series inductor between two nodes, a tiny series resistor) the
// assembled sum G + 1/(sL) has already lost G's digits, and no elimination gets them back.
// The residual summed element by element from each element's own current keeps them; a
// correction solved from it with the same engine and the same matrix restores the
// solution.  It is applied only where the residual shows the solution off by more than
// refinementTolerance of its size, so that a well-conditioned circuit keeps the classic
// bits.
//
// Use: build and solve as ever (buildSystem, then solveBuilt or solveSystem), then
// refineSolution with the same frequency and right-hand side; the solution column then
// holds the refined solution.
#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

// The solution is corrected where a refinement step would move it by more than this
// share of its largest value (normwise), and then refined to the rounding.
constexpr Real refinementTolerance = 1e-15L;

// What a refinement did, for the tests.
struct RefinementReport {
    bool checked = false;  // the residual was judged on a second solve
    int steps = 0;         // corrections applied
};

// The solution of the system just solved in storage (built at s with rhs, rhs[row - 1]
// for the rows 1..variableCount, or with the sources when rhs is null) refined in place.
// solveAgain solves the system built again with another right-hand side and the same
// matrix (the engine's solveBuiltAgain); where it finds no pivot the first solve's
// solution stands.  transposed: the system is Aᵀ (buildTransposedSystem, with rhs given).
void refineSolution(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                    const Complex* rhs, SystemStorage& storage, bool (*solveAgain)(SystemStorage&),
                    RefinementReport* report = nullptr, bool transposed = false);

// The adjoint y of Aᵀ·y = d just taken from the sparse engine's factors of A
// (solveBuiltTransposed, engine.hpp), d and y laid out as there, refined in place the
// same way, each correction from the same factors.
void refineAdjointFromFactors(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                              const Complex* d, SystemStorage& storage, Complex* y, RefinementReport* report = nullptr);

}  // namespace numeric
