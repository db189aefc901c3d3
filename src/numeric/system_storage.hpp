#pragma once
// Room numeric/: complex arithmetic, system storage, stamps, solver; uses circuit/ and below.
// The complex system matrix, held as two real matrices of row blocks so that a row
// exchange is a pointer exchange.  Row 0 and column 0 stand for the ground.
//
// Use: allocateSystem once per circuit; then per frequency buildSystem (stamps.hpp) and
// solveSystem (solver.hpp), reading the answers with solutionValue.  The build and the
// solve keep bit sets of the entries that may be non-zero, and the solver skips every
// entry without one, so an entry written behind their back would be silently ignored.
// The rows are therefore private: anything else writes through setEntry, which keeps the
// bits true, and reads through entry.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "numeric/complex.hpp"
#include "numeric/bookkeeping.hpp"
#include "platform/real.hpp"

namespace numeric {

class MatrixPart {
    Real** rows = nullptr;  // [0..lastRow], each a block of lastColumn + 1 reals
    friend struct MatrixRows;

public:
    const Real* row(int i) const { return rows[i]; }
    bool allocated() const { return rows != nullptr; }
};

// Where the blocks of the system come from.  The program uses its heap with the
// platform's free-memory figure; tests put in a heap that runs dry at a chosen block.
struct BlockHeap {
    std::uint64_t (*freeBytes)(void* context);        // free memory now (asked once per allocation)
    void* (*take)(std::size_t bytes, void* context);  // null when it cannot
    void (*give)(void* block, void* context);
    void* context = nullptr;
};
BlockHeap programHeap();

struct SparsePlan;     // sparse_engine.hpp
struct SparseFactors;
struct KeptSolver;     // engine.hpp

struct SystemStorage {
    MatrixPart systemRe;
    MatrixPart systemIm;
    int lastRow = 0;
    int lastColumn = 0;
    bool systemAllocated = false;
    Real pivotTolerance = 0;
    BlockHeap heap = programHeap();
    void* bookBlock = nullptr;
    Bookkeeping book;
    // Kept by buildSystem, solveSystem and setEntry.
    bool patternFresh = false;   // the matrix is what the last build stamped: no -0, and
                                 // the bookkeeping's bits name every entry it wrote
    bool patternCovers = false;  // every entry that is not +0 has a bit set
    // The sparse engine's order for the present sweep, shared by the storages of its
    // threads, and this storage's factors (engine.hpp); without a plan every solve is the
    // classic elimination's.
    std::shared_ptr<const SparsePlan> sparsePlan;
    std::shared_ptr<SparseFactors> sparseFactors;
    bool sparseTransposed = false;  // the plan is the adjoint system's, Aᵀ (adjoint.hpp)
    // The last sweep's choice, kept for the next one while the pattern holds (engine.hpp).
    std::shared_ptr<const KeptSolver> keptSolver;
};

void initSystemStorage(SystemStorage& s);
// Releases what is held, then allocates rows 0..rowCount and columns
// 0..rowCount + extraColumns in both parts, all or nothing, each block after a
// free-memory test.  False, with nothing of this call left allocated, when memory is short.
bool allocateSystem(SystemStorage& s, int rowCount, int extraColumns);
void releaseSystem(SystemStorage& s);
// The bytes allocateSystem asks its heap for, each block rounded up to 16: what a heap
// that serves the whole system from one piece must hold.
std::size_t systemBytes(int rowCount, int extraColumns);

// The one door to the rows for the code that keeps the bits itself: the storage, the
// build and the solvers.
struct MatrixRows {
    static Real** of(MatrixPart& part) { return part.rows; }
    static Real**& table(MatrixPart& part) { return part.rows; }
};

// Entry (row, column) as it stands; after a solve the rows are in pivot order.
inline Complex entry(const SystemStorage& s, int row, int column) {
    return {s.systemRe.row(row)[column], s.systemIm.row(row)[column]};
}
// Writes an entry and marks it in the bits, so that the next solve (and the next build's
// clearing) sees it.  A -0 part costs the next solve its shortcuts from the build.
inline void setEntry(SystemStorage& s, int row, int column, Complex v) {
    MatrixRows::of(s.systemRe)[row][column] = v.re;
    MatrixRows::of(s.systemIm)[row][column] = v.im;
    Bookkeeping& w = s.book;
    const int b = w.blockAt[row];
    const Word bit = bitOf(column);
    const int t = column / wordBits;
    if (v.re != 0 || v.im != 0) rowBits(w.maybe, w, b)[t] |= bit;
    const bool negRe = v.re == 0 && std::signbit(v.re), negIm = v.im == 0 && std::signbit(v.im);
    Word& nr = rowBits(w.negRe, w, b)[t];
    Word& ni = rowBits(w.negIm, w, b)[t];
    nr = negRe ? nr | bit : nr & ~bit;
    ni = negIm ? ni | bit : ni & ~bit;
    if (negRe || negIm) s.patternFresh = false;  // a built matrix holds no -0
}
// True when the bits say no less than the matrix holds: what the flags claim is so.  The
// check build asks this before every solve.
bool patternAgrees(const SystemStorage& s);

}  // namespace numeric
