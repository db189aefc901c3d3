#pragma once
// The bookkeeping beside the matrix that lets the build and the solver pass over the
// entries that are exactly zero: per row block, bit sets of the columns that may be
// non-zero and of the parts that are -0, and the solver's lists.  One heap block, carved
// at allocation.
#include <cstddef>
#include <cstdint>

#include "platform/real.hpp"

namespace numeric {

using Word = std::uint64_t;
constexpr int wordBits = 64;

struct PairStep {
    double yr, yrLow, yi, yiLow;      // right-hand side quotient (runSwap: the column after next's, negated)
    double nxr, nxrLow, nxi, nxiLow;  // next column's quotient, negated
};

struct Bookkeeping {
    int rowWords = 0;     // words of a bit set over the row blocks 0..lastRow
    int columnWords = 0;  // words of a bit set over the columns 0..lastColumn
    // Row blocks by their number in these sets (the order the last build left them in).
    Real** blockRe = nullptr;
    Real** blockIm = nullptr;
    int* positionOf = nullptr;  // row index of block b
    int* blockAt = nullptr;     // block at row index i
    // Per block, over the columns: may be non-zero; real part -0; imaginary part -0.
    Word* maybe = nullptr;
    Word* negRe = nullptr;
    Word* negIm = nullptr;
    // Per column, over the blocks: may be non-zero there.
    Word* columnBlocks = nullptr;
    // Blocks still to be pivot rows; blocks updated step by step; blocks whose updates
    // wait until the end; the step each waiting block waits from.
    Word* active = nullptr;
    Word* eager = nullptr;
    Word* touched = nullptr;
    Word* negBlocks = nullptr;  // blocks that may hold -0 parts
    int* waitsFrom = nullptr;
    // Every step's non-zero pivot-row quotients, packed: columns and values.
    int* stepStart = nullptr;  // [1..lastRow + 1]
    int* xColumn = nullptr;
    Real* xRe = nullptr;
    Real* xIm = nullptr;
    // The present step's quotient signs and zero quotients, over the columns.
    Word* signRe = nullptr;
    Word* signIm = nullptr;
    Word* zeroX = nullptr;
    Word* live = nullptr;
    Word* nonZeroX = nullptr;
    // Steps whose quotients are just the next column and the one right-hand side, each
    // part as a pair of doubles that adds up to it exactly (the next column's negated):
    // the catch-up runs through a string of them with everything in registers.
    PairStep* pairSteps = nullptr;  // [1..lastRow]
    int* runKind = nullptr;         // [1..lastRow]: runNone, runPairs, runWide (out of range), runSwap
    int* runEnd = nullptr;          // [1..lastRow]: the first step from here of another kind
    // Per step, over the columns: the signs of the zero quotients the packed list leaves
    // out; and per block, whether its quotients as a followed pivot row held a -0 (or may
    // have: the test is cheap and errs on that side).  The replay of such a row reads them.
    Word* stepSignRe = nullptr;  // [step][column words]
    Word* stepSignIm = nullptr;
    unsigned char* minusZeroRow = nullptr;  // [block]
    // The row a replay works on, apart from the row itself: its -0 parts and its
    // entries that are not zero.
    Real* replayRe = nullptr;  // [column]
    Real* replayIm = nullptr;
    Word* replayNegRe = nullptr;  // [column words]
    Word* replayNegIm = nullptr;
    Word* replayNonZero = nullptr;
    // The shape of the last elimination of a built matrix, for the next one to follow
    // step by step without its bookkeeping: per step the pivot block and the blocks with
    // an entry that may be non-zero in the pivot column (candidates, and the rows then
    // updated), the pivot row's columns that may be non-zero and their bits; valid for
    // any build whose entries that may be non-zero lie within planStart's.
    bool planValid = false;
    bool planTooBig = false;     // the shape fills in too much to be worth following
    int planCapacity = 0;        // entries of planBlocks and planColumns
    Word* startBits = nullptr;   // this solve's maybe bits as the build left them
    Word* planStart = nullptr;   // [block][column words]
    Word* planBits = nullptr;    // [step][column words]: the pivot row's columns
    Word* planFinal = nullptr;   // [block][column words]: may be non-zero when done
    int* planPivot = nullptr;    // [1..lastRow]
    int* planBlockStart = nullptr;   // [1..lastRow + 1]
    int* planBlocks = nullptr;
    int* planColumnStart = nullptr;  // [1..lastRow + 1]
    int* planColumns = nullptr;
};
enum RunKind : int { runNone, runPairs, runWide, runSwap };

std::size_t bookkeepingBytes(int lastRow, int lastColumn);
Bookkeeping carveBookkeeping(void* block, int lastRow, int lastColumn);

inline const Word* rowBits(const Word* sets, const Bookkeeping& w, int block) { return sets + static_cast<std::size_t>(block) * w.columnWords; }
inline Word* rowBits(Word* sets, const Bookkeeping& w, int block) { return sets + static_cast<std::size_t>(block) * w.columnWords; }
inline Word bitOf(int k) { return Word{1} << (k % wordBits); }
inline void markMaybe(Bookkeeping& w, int block, int column) {
    rowBits(w.maybe, w, block)[column / wordBits] |= bitOf(column);
}

}  // namespace numeric
