#pragma once
// One whole solution vector per sweep point, so that redraws, node changes, the cursor
// and the reports never solve again, and zoom and pan move vectors instead of solving.
#include <array>

#include "graph/analysis_settings.hpp"
#include "numeric/complex.hpp"

namespace graph {

struct CurveStore {
    std::array<numeric::Complex*, maxPoints> curveStore{};  // block per point, values [1..variableCount]
    std::array<bool, maxPoints> pointComputed{};
    bool curveStoreAllocated = false;
    int blockValues = 0;  // variableCount the blocks were made with
    int quarterCount = 0, halfCount = 0, threeQuarterCount = 0;

    numeric::Complex value(int point, int variable) const { return curveStore[point][variable - 1]; }
};

// Asks the segment question, (re)allocates settings.segmentCount + 1 blocks of
// variableCount values and reports them.
void allocateCurveStore(CurveStore& store, AnalysisSettings& settings, int variableCount);
void releaseCurveStore(CurveStore& store, const AnalysisSettings& settings);
void copyPoint(CurveStore& store, int destination, int source);
void clearComputed(CurveStore& store, int segmentCount);  // points 0..segmentCount

}  // namespace graph
