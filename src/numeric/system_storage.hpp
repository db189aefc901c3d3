#pragma once
// The complex system matrix, held as two real matrices of row blocks so that a row
// exchange is a pointer exchange.  Row 0 and column 0 stand for the ground.
#include <vector>

#include "platform/real.hpp"

namespace numeric {

struct MatrixPart {
    std::vector<Real*> rows;  // [0..lastRow], each a block of lastColumn + 1 reals
};

struct SystemStorage {
    MatrixPart systemRe;
    MatrixPart systemIm;
    int lastRow = 0;
    int lastColumn = 0;
    bool systemAllocated = false;
    Real pivotTolerance = 0;
};

void initSystemStorage(SystemStorage& s);
// Releases what is held, then allocates rows 0..rowCount and columns
// 0..rowCount + extraColumns in both parts, all or nothing after a free-memory test.
bool allocateSystem(SystemStorage& s, int rowCount, int extraColumns);
void releaseSystem(SystemStorage& s);

}  // namespace numeric
