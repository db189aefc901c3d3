#include "numeric/adjoint.hpp"

#include "numeric/engine.hpp"
#include "numeric/refinement.hpp"
#include "numeric/solver.hpp"

namespace numeric {

// The transposed system goes through the same elimination as the forward one (its solve
// is proved against the plain loop by the same shortcut comparison, whatever the matrix),
// or through the sparse engine where the storage holds an adjoint plan.
bool solveAdjoint(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                  SystemStorage& storage, const Complex* d, Complex* y) {
    buildTransposedSystem(c, ota, s, d, storage);
    if (!solveBuiltAdjoint(storage)) return false;
    refineSolution(c, ota, s, d, storage, solveBuiltAdjoint, nullptr, true);
    for (int r = 1; r <= c.variableCount; ++r) y[r - 1] = solutionValue(storage, r);
    return true;
}

}  // namespace numeric
