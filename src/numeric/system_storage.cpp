#include "numeric/system_storage.hpp"

#include <cstdlib>

#include "platform/files.hpp"

namespace numeric {

namespace {

std::uint64_t programFreeBytes(void*) { return platform::freeMemoryBytes(); }
void* programTake(std::size_t bytes, void*) { return std::malloc(bytes); }
void programGive(void* block, void*) { std::free(block); }

// The free-memory test comes first; a heap that still says no counts as short too.
void* takeBlock(SystemStorage& s, std::size_t bytes) {
    if (!(s.heap.freeBytes(s.heap.context) > bytes)) return nullptr;
    return s.heap.take(bytes, s.heap.context);
}

void giveBlock(SystemStorage& s, void* block) { s.heap.give(block, s.heap.context); }

}  // namespace

BlockHeap programHeap() { return {programFreeBytes, programTake, programGive, nullptr}; }

void initSystemStorage(SystemStorage& s) {
    s.pivotTolerance = 0;
    s.systemAllocated = false;
}

bool allocateMatrixPart(SystemStorage& s, MatrixPart& part) {
    auto rowCount = static_cast<std::size_t>(s.lastRow) + 1;
    auto* table = static_cast<Real**>(takeBlock(s, rowCount * sizeof(Real*)));
    if (!table) return false;
    std::size_t rowBytes = (static_cast<std::size_t>(s.lastColumn) + 1) * sizeof(Real);
    for (std::size_t i = 0; i < rowCount; ++i) {
        table[i] = static_cast<Real*>(takeBlock(s, rowBytes));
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

void releaseSystem(SystemStorage& s) {
    if (!s.systemAllocated) return;
    releaseMatrixPart(s, s.systemRe);
    releaseMatrixPart(s, s.systemIm);
    giveBlock(s, s.workBlock);
    s.workBlock = nullptr;
    s.work = {};
    s.systemAllocated = false;
}

bool allocateSystem(SystemStorage& s, int rowCount, int extraColumns) {
    releaseSystem(s);
    s.patternFresh = s.patternCovers = false;
    if (rowCount < 0 || extraColumns < 0) return false;
    s.lastRow = rowCount;
    s.lastColumn = rowCount + extraColumns;
    if (allocateMatrixPart(s, s.systemRe)) {
        if (allocateMatrixPart(s, s.systemIm)) {
            if (void* block = takeBlock(s, workSpaceBytes(s.lastRow, s.lastColumn))) {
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
