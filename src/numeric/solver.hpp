#pragma once
// Gauss-Jordan elimination with row pivoting, in place, in 80-bit reals.
#include "numeric/complex.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

// True when solved: column lastRow + 1 then holds the solution (row 0 zero).
bool solveSystem(SystemStorage& s);

// Value of variable k (1..lastRow) of the solution column after a solve.
inline Complex solutionValue(const SystemStorage& s, int k) {
    return {s.systemRe.rows[k][s.lastRow + 1], s.systemIm.rows[k][s.lastRow + 1]};
}

// Builds and solves at s (convenience for the two callers); false when singular.
}  // namespace numeric
