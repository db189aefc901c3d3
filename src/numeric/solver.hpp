#pragma once
// Gauss-Jordan elimination with row pivoting, in place, in 80-bit reals.
#include "numeric/complex.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

// True when solved: the columns lastRow + 1..lastColumn then hold the solutions, with
// row 0 zero.  False, the matrix then holding nothing usable, when a pivot is 0 + j0.
// Arithmetic faults end the program through the run-time error report.
bool solveSystem(SystemStorage& s);

// Value of variable k (0..lastRow) of the solution column after a solve.
inline Complex solutionValue(const SystemStorage& s, int k) {
    return {s.systemRe.rows[k][s.lastRow + 1], s.systemIm.rows[k][s.lastRow + 1]};
}

}  // namespace numeric
