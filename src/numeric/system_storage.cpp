#include "numeric/system_storage.hpp"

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
    for (std::size_t i = 0; i < rowCount; ++i) {
        table[i] = static_cast<Real*>(takeBlock(s, budget, rowBytes));
        if (!table[i]) {
            while (i-- > 0) giveBlock(s, table[i]);
            giveBlock(s, table);
            part.rows = nullptr;
            return false;
        }
    }
    part.rows = table;
    return true;
}

void releaseMatrixPart(SystemStorage& s, MatrixPart& part) {
    if (!part.rows) return;
    for (int i = s.lastRow; i >= 0; --i) giveBlock(s, part.rows[i]);
    giveBlock(s, part.rows);
    part.rows = nullptr;
}

}  // namespace

BlockHeap programHeap() { return {programFreeBytes, programTake, programGive, nullptr}; }

void initSystemStorage(SystemStorage& s) {
    s.pivotTolerance = 0;
    s.systemAllocated = false;
}

void releaseSystem(SystemStorage& s) {
    if (!s.systemAllocated) return;
    releaseMatrixPart(s, s.systemRe);
    releaseMatrixPart(s, s.systemIm);
    giveBlock(s, s.workBlock);
    s.workBlock = nullptr;
    s.work = {};
    s.systemAllocated = false;
}

std::size_t systemBytes(int rowCount, int extraColumns) {
    auto rounded = [](std::size_t bytes) { return (bytes + 15) / 16 * 16; };
    const auto rows = static_cast<std::size_t>(rowCount) + 1;
    const auto columns = rows + static_cast<std::size_t>(extraColumns);
    const std::size_t part = rounded(rows * sizeof(Real*)) + rows * rounded(columns * sizeof(Real));
    return 2 * part + rounded(workSpaceBytes(rowCount, rowCount + extraColumns));
}

bool allocateSystem(SystemStorage& s, int rowCount, int extraColumns) {
    releaseSystem(s);
    s.patternFresh = s.patternCovers = false;
    if (rowCount < 0 || extraColumns < 0) return false;
    s.lastRow = rowCount;
    s.lastColumn = rowCount + extraColumns;
    std::uint64_t budget = s.heap.freeBytes(s.heap.context);
    if (allocateMatrixPart(s, s.systemRe, budget)) {
        if (allocateMatrixPart(s, s.systemIm, budget)) {
            if (void* block = takeBlock(s, budget, workSpaceBytes(s.lastRow, s.lastColumn))) {
                s.workBlock = block;
                s.work = carveWorkSpace(block, s.lastRow, s.lastColumn);
                for (int i = 0; i <= s.lastRow; ++i) {
                    s.work.blockRe[i] = s.systemRe.rows[i];
                    s.work.blockIm[i] = s.systemIm.rows[i];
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

}  // namespace numeric
