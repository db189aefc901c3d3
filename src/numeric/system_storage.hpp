#pragma once
// The complex system matrix, held as two real matrices of row blocks so that a row
// exchange is a pointer exchange.  Row 0 and column 0 stand for the ground.
#include <cstddef>
#include <cstdint>

#include "numeric/work_space.hpp"
#include "platform/real.hpp"

namespace numeric {

struct MatrixPart {
    Real** rows = nullptr;  // [0..lastRow], each a block of lastColumn + 1 reals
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

struct SystemStorage {
    MatrixPart systemRe;
    MatrixPart systemIm;
    int lastRow = 0;
    int lastColumn = 0;
    bool systemAllocated = false;
    Real pivotTolerance = 0;
    BlockHeap heap = programHeap();
    void* workBlock = nullptr;
    WorkSpace work;
    // Kept by buildSystem and solveSystem.  Code that writes an entry in any other way
    // clears both, or the next build and solve may miss it.
    bool patternFresh = false;   // the matrix is what the last build stamped: no -0, and
                                 // the work space's bits name every entry it wrote
    bool patternCovers = false;  // every entry that is not +0 has a bit set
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


}  // namespace numeric
