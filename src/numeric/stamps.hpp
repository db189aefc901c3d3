#pragma once
// Fills the system matrix at a complex frequency with the stamp of every element.
#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

struct ComplexFrequency {
    Real sigma = 0;  // rad/s
    Real omega = 0;  // rad/s
};

// Clears rows 0..variableCount, columns 0..variableCount + 1, then adds every stamp.
// The storage must be allocated for the circuit's variableCount and one right-hand side.
// Arithmetic faults end the program through the run-time error report.
void buildSystem(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                 SystemStorage& storage);
// The same matrix with another right-hand side: rhs[row - 1] for the rows
// 1..variableCount.  A derivative of the solution is the solution
// of the same matrix with the derivative's right-hand side.
void buildSystem(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                 const Complex* rhs, SystemStorage& storage);
// The transposed matrix Aᵀ(s) of the same circuit, with the right-hand side rhs[k - 1]
// for the variables k = 1..variableCount and no sources: the adjoint system, whose
// unknowns are one per equation of A (per row).
void buildTransposedSystem(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                           const Complex* rhs, SystemStorage& storage);

// The residual b - A(s)·x of a solution x (x[k] for column k, x[0] = 0), summed element
// by element from each element's own current: r[row] and, in size[row], the sum of the
// magnitudes of the terms, for rows 1..variableCount (row 0, the ground's, stays 0).  b is rhs (rhs[row - 1]) when given,
// else the sources' currents.  transposed: of Aᵀ (buildTransposedSystem), x by A's rows,
// r by its columns.  No traps: the caller judges what is not finite.
void elementResidual(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                     const Complex* rhs, const Complex* x, Complex* r, Real* size, bool transposed = false);

// Where a stamp lands: the matrix, reached through the circuit's row and column maps.
// Node arguments are node indices; ground (0) and nodes merged with it land in row or
// column 0 like any other, which the solver never reads.
struct StampTarget {
    SystemStorage& storage;
    const circuit::Circuit& circuit;
};

// The current g·(v(q1) - v(q2)) from p1 through the element into p2.  A part of g that
// is exactly 0 is not added (real parts first, then imaginary parts).
void stampTransconductance(const StampTarget& t, Complex g, int p1, int p2, int q1, int q2);
void stampAdmittance(const StampTarget& t, Complex y, int a, int b);
// The source current i from p1 through the source into p2, on the right-hand side.
void stampCurrent(const StampTarget& t, Complex i, int p1, int p2);
void stampGyrator(const StampTarget& t, Real g, int a, int b, int c, int d);

}  // namespace numeric
