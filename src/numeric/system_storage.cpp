/*
 * Holds the complex matrix as two tables of row blocks plus one block of bookkeeping, all taken
 * from the storage's own heap. allocateSystem first releases what is held, then sets the sizes,
 * reads the free memory once and takes the real part, the imaginary part and the bookkeeping in
 * that order; a failure gives back in reverse whatever was already taken. The part helpers read
 * their sizes from the storage, so the sizes must not change while blocks are held. patternAgrees
 * walks a held system and compares its entries with the bit sets.
 */
#include "numeric/system_storage.hpp"

#include <cmath>
#include <cstdlib>

#include "platform/files.hpp"

namespace numeric {

namespace {

std::uint64_t programFreeBytes(void*) { return platform::freeMemoryBytes(); }
void* programTake(std::size_t bytes, void*) { return std::malloc(bytes); }
void programGive(void* block, void*) { std::free(block); }

// The free-memory test comes before every block: against the heap's figure taken when
// the allocation began, less what it has taken since, so that a heap whose figure does
// not move (blocks served from memory the process already holds) cannot hand out more
// than it said was free.  A heap that still says no counts as short too.
void* takeBlock(SystemStorage& s, std::uint64_t& budget, std::size_t bytes) {
    // The test is strict: a block as large as the whole budget is refused. The unsigned
    // subtraction below therefore cannot wrap and the budget stays above 0.
    if (!(budget > bytes)) return nullptr;
    void* block = s.heap.take(bytes, s.heap.context);
    if (block) budget -= bytes;
    return block;
}

void giveBlock(SystemStorage& s, void* block) { s.heap.give(block, s.heap.context); }

// The parts one at a time; both read lastRow and lastColumn.  budget: the free memory
// the allocation may still take, lowered by every block taken.
bool allocateMatrixPart(SystemStorage& s, MatrixPart& part, std::uint64_t& budget) {
    auto rowCount = static_cast<std::size_t>(s.lastRow) + 1;
    auto* table = static_cast<Real**>(takeBlock(s, budget, rowCount * sizeof(Real*)));
    if (!table) return false;
    std::size_t rowBytes = (static_cast<std::size_t>(s.lastColumn) + 1) * sizeof(Real);
    // A failure at row 3 gives back rows 2, 1 and 0 and then the table, so the part ends up wholly
    // allocated or null.
    for (std::size_t i = 0; i < rowCount; ++i) {
        table[i] = static_cast<Real*>(takeBlock(s, budget, rowBytes));
        if (!table[i]) {
            while (i-- > 0) giveBlock(s, table[i]);
            giveBlock(s, table);
            MatrixRows::table(part) = nullptr;
            return false;
        }
    }
    MatrixRows::table(part) = table;
    return true;
}

void releaseMatrixPart(SystemStorage& s, MatrixPart& part) {
    if (!MatrixRows::table(part)) return;
    // Counts on lastRow still having its value from the allocation. Row exchanges only permute the
    // pointers, so each block is still given back once.
    for (int i = s.lastRow; i >= 0; --i) giveBlock(s, MatrixRows::table(part)[i]);
    giveBlock(s, MatrixRows::table(part));
    MatrixRows::table(part) = nullptr;
}

}  // namespace

BlockHeap programHeap() { return {programFreeBytes, programTake, programGive, nullptr}; }

void initSystemStorage(SystemStorage& s) {
    s.pivotTolerance = 0;
    s.systemAllocated = false;
}

void releaseSystem(SystemStorage& s) {
    // Dropped even when no matrix is held, as the early return comes after them.
    s.sparsePlan.reset();
    s.sparseFactors.reset();
    s.keptSolver.reset();
    if (!s.systemAllocated) return;
    releaseMatrixPart(s, s.systemRe);
    releaseMatrixPart(s, s.systemIm);
    giveBlock(s, s.bookBlock);
    s.bookBlock = nullptr;
    s.book = {};
    s.systemAllocated = false;
}

// With 8-byte pointers and reals, rowCount 1 and extraColumns 1 make 2 rows of 3 columns: a table
// of 16 bytes and two rows of 24 rounded to 32, so 80 per part and 160 for both, plus the
// bookkeeping.
std::size_t systemBytes(int rowCount, int extraColumns) {
    auto rounded = [](std::size_t bytes) { return (bytes + 15) / 16 * 16; };
    const auto rows = static_cast<std::size_t>(rowCount) + 1;
    const auto columns = rows + static_cast<std::size_t>(extraColumns);
    const std::size_t part = rounded(rows * sizeof(Real*)) + rows * rounded(columns * sizeof(Real));
    return 2 * part + rounded(bookkeepingBytes(rowCount, rowCount + extraColumns));
}

bool allocateSystem(SystemStorage& s, int rowCount, int extraColumns) {
    // Must come before the new sizes are stored, since the release counts rows by the old lastRow.
    // A call refused for a negative size has therefore already dropped the former system.
    releaseSystem(s);
    s.patternFresh = s.patternCovers = false;
    if (rowCount < 0 || extraColumns < 0) return false;
    s.lastRow = rowCount;
    s.lastColumn = rowCount + extraColumns;
    std::uint64_t budget = s.heap.freeBytes(s.heap.context);
    if (allocateMatrixPart(s, s.systemRe, budget)) {
        if (allocateMatrixPart(s, s.systemIm, budget)) {
            if (void* block = takeBlock(s, budget, bookkeepingBytes(s.lastRow, s.lastColumn))) {
                s.bookBlock = block;
                s.book = carveBookkeeping(block, s.lastRow, s.lastColumn);
                for (int i = 0; i <= s.lastRow; ++i) {
                    s.book.blockRe[i] = MatrixRows::of(s.systemRe)[i];
                    s.book.blockIm[i] = MatrixRows::of(s.systemIm)[i];
                    // Position and block number start out equal. A row's bits belong to its block,
                    // so later readers go from row to bits through blockAt.
                    s.book.positionOf[i] = s.book.blockAt[i] = i;
                }
                s.patternFresh = s.patternCovers = false;  // the blocks hold whatever the heap left
                s.systemAllocated = true;
                return true;
            }
            releaseMatrixPart(s, s.systemIm);
        }
        releaseMatrixPart(s, s.systemRe);
    }
    return false;
}


bool patternAgrees(const SystemStorage& s) {
    // With neither flag set nothing is claimed about the bits, so there is nothing to contradict.
    if (!s.patternFresh && !s.patternCovers) return true;
    const Bookkeeping& w = s.book;
    for (int i = 0; i <= s.lastRow; ++i) {
        const int b = w.blockAt[i];
        const Word* mb = rowBits(w.maybe, w, b);
        const Word* nr = rowBits(w.negRe, w, b);
        const Word* ni = rowBits(w.negIm, w, b);
        for (int k = 0; k <= s.lastColumn; ++k) {
            const Complex v = entry(s, i, k);
            const Word bit = bitOf(k);
            const int t = k / wordBits;
            // -0 compares equal to 0, so only the sign bit tells it apart.
            const bool reNeg0 = v.re == 0 && std::signbit(v.re), imNeg0 = v.im == 0 && std::signbit(v.im);
            const bool nonZero = v.re != 0 || v.im != 0;
            if (s.patternFresh && (reNeg0 || imNeg0)) return false;
            if (s.patternFresh && nonZero && !(mb[t] & bit)) return false;
            // Here a bit in any of the three sets is enough, while a fresh pattern needs the maybe
            // bit and allows no -0 at all.
            if (s.patternCovers && (nonZero || reNeg0 || imNeg0) && !((mb[t] | nr[t] | ni[t]) & bit)) return false;
        }
    }
    return true;
}

}  // namespace numeric
