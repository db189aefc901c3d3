#pragma once
// The sparse engine: an LU factorisation of the compact system whose order and pivots are
// fixed once (per circuit and sweep) and whose numbers are factored again at every point
// on that fixed pattern, in 80-bit reals.
//
// Use (the recipe):
//   1. analyse: planSparse on a system built at a point of the sweep, its pattern widened
//      by builds at other points (a capacitor's entries are missing at 0 Hz): a
//      fill-reducing column order from SuiteSparse (AMD on A + Aᵀ, or COLAMD on A), the
//      pivot rows from a threshold-pivoting LU there (CXSparse, in double: only the
//      choice of pivots comes from it), and the shapes of L and U;
//   2. per point: buildSystem, then sparseSolve, which refactors on the plan's shapes and
//      solves every right-hand side, or declines and leaves the matrix untouched for the
//      classic elimination.
//
// The fast path (refactor on a fixed pattern) and its plain form (plainSparseSolve: a
// dense LU with the same pivots, loop for loop, for the tests) sit side by side here.
#include <cstdint>
#include <memory>
#include <vector>

#include "numeric/system_storage.hpp"
#include "platform/real.hpp"

namespace numeric {

// How the column order and the pivots are chosen.  Ladders and grids are diagonally
// dominant: a symmetric order with the diagonal as pivot wherever it is not far below the
// column's largest entry.  Op-amp circuits are not: an unsymmetric order with the largest
// entry as pivot.  Both are tried and the one with the fewer products kept.
enum class SparseStrategy { symmetric, unsymmetric };

struct SparsePlan {
    int n = 0;            // variables
    int columnWords = 0;  // of the storage's bit sets
    SparseStrategy strategy = SparseStrategy::symmetric;
    std::vector<Word> pattern;  // [row][column words] for rows 0..n: the entries the plan holds
    std::vector<int> q;         // [k]: the column (1..n) of pivot step k
    std::vector<int> p;         // [k]: the row (1..n) of pivot step k
    // The matrix's column q[k]: its rows (1..n) and their pivot steps, by step k.
    std::vector<int> aStart, aRow, aStep;
    // U above the diagonal and L below it, by step: the other steps of each column,
    // U's ascending (the order its updates must come in).
    std::vector<int> uStart, uStep, lStart, lStep;
    // The schedule of a column's products, Crout's order: its targets are U(:, k) in
    // ascending order, the pivot, then L(:, k); each target sums its products in
    // registers, L(i, j)·U(j, k) for j ascending, from its entry of A (an index into
    // aRow, or -1).
    std::vector<int> targetStart;  // [k]: the first target of column k (there are U + 1 + L)
    std::vector<int> targetA, pairStart, pairL, pairU;
    // L and U by rows for the substitutions' sums: L's row i, columns ascending, and U's
    // row j, columns descending (each the order of the column-wise loop), as indices
    // into the values with the step of their column.
    std::vector<int> lRowStart, lRowEntry, lRowColumn, uRowStart, uRowEntry, uRowColumn;
    // A by rows for the residual's sums, the same way: row step j, column steps ascending.
    std::vector<int> aRowStart, aRowEntry, aRowColumn;
    std::uint64_t products = 0;  // complex multiply-adds of a factorisation and one solve
};

// The sparse engine's shortcuts over its plain left-looking loop, each separable: the
// tests run both ways and compare with plainSparseSolve.
enum SparseShortcut : unsigned {
    sparseSchedule = 1u << 0,  // Crout's order from the plan's schedule, sums in registers
};
constexpr unsigned allSparseShortcuts = sparseSchedule;

// The numbers of one storage's last factorisation, and its work vector.
struct SparseFactors {
    std::vector<Real> lRe, lIm, uRe, uIm, inverseRe, inverseIm, xRe, xIm;
    std::vector<Real> solvedRe, solvedIm;  // [right-hand side][step]
    bool valid = false;  // the last sparseSolve of this storage factored the matrix
};

// The plan for the matrix built in s (rows and columns 1..lastRow), its pattern the union
// of s's entries and extra (rows 0..lastRow, s's column words; may be empty), or null when
// no pivot sequence is found there (a singular point, values beyond double's range).
std::shared_ptr<const SparsePlan> planSparse(const SystemStorage& s, const std::vector<Word>& extra,
                                             SparseStrategy strategy);

// The growth a pivot may allow: an entry of L larger than this (a pivot this far below
// its column) sends the point to the classic elimination.  A pivot left below
// cancellationLimit of its column's original entries (the point may be singular) does too.
constexpr Real growthLimit = 1e4L;
constexpr Real cancellationLimit = 1e-12L;

// Factors the matrix built in s on the plan and solves its right-hand sides into the
// columns lastRow + 1..lastColumn, as solveSystem leaves them (row k the variable k, row
// 0 zero).  False, leaving the matrix as built, when the plan does not vouch for this
// point: an entry outside its pattern, a pivot grown or cancelled beyond the limits
// above, or an arithmetic fault (division by zero, overflow, invalid), for the classic
// elimination to solve or to report in its own way.
bool sparseSolve(SystemStorage& s, const SparsePlan& plan, SparseFactors& f, unsigned shortcuts = allSparseShortcuts);

// With the factors of the last sparseSolve of s (the same matrix), the right-hand sides
// now in s solved again into their columns.  False when there are none.
bool sparseSolveAgain(SystemStorage& s, const SparsePlan& plan, SparseFactors& f);

// With the factors of the last sparseSolve of s (valid), the adjoint Aᵀ·y = d of that
// matrix: d by variables (d[k - 1]), y by equations (y[r - 1] for row r), as
// solveAdjoint (adjoint.hpp) gives them.  False on an arithmetic fault or without factors.
bool sparseSolveTransposed(const SparsePlan& plan, SparseFactors& f, const Complex* d, Complex* y);

// The same contract, the plain way: the matrix copied whole into dense rows in the
// plan's order and eliminated with the same pivots, every entry, no pattern.  For the
// tests that prove the fast path.
bool plainSparseSolve(SystemStorage& s, const SparsePlan& plan);

}  // namespace numeric
