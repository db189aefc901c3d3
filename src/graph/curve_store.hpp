#pragma once
// One whole solution vector per sweep point, so that redraws, node changes, the cursor
// and the reports never solve again, and zoom and pan move vectors instead of solving.
#include <array>
#include <cstdint>

#include "graph/analysis_settings.hpp"
#include "numeric/complex.hpp"

namespace graph {

// A block holds the values of variables 1..variableCount at offsets 0..variableCount-1.
inline numeric::Complex& blockValue(numeric::Complex* block, int variable) { return block[variable - 1]; }
inline const numeric::Complex& blockValue(const numeric::Complex* block, int variable) { return block[variable - 1]; }

struct CurveStore {
    std::array<numeric::Complex*, maxPoints> curveStore{};  // block per point, values [1..variableCount]
    std::array<bool, maxPoints> pointComputed{};
    bool curveStoreAllocated = false;
    int blockValues = 0;  // variableCount the blocks were made with
    int quarterCount = 0, halfCount = 0, threeQuarterCount = 0;

    numeric::Complex value(int point, int variable) const { return blockValue(curveStore[point], variable); }
};

// The largest segment count that free memory allows, keeping 63 blocks' worth free
// beyond the store, at most 640; below 64 when even the smallest store does not fit.
int maxSegmentsFor(std::uint64_t freeBytes, int variableCount);
// An answer to the segment question made a multiple of 64 within 64..maxSegments.
int segmentCountFor(int answer, int maxSegments);

// Asks the segment question, (re)allocates settings.segmentCount + 1 blocks of
// variableCount values, all flags false, and reports them.  When memory allows fewer
// than 64 segments the program ends with "Memoria insuficiente" before asking; a block
// that still cannot be had frees the others and ends with the heap overflow error.
void allocateCurveStore(CurveStore& store, AnalysisSettings& settings, int variableCount);
// The blocks alone, without the question or the report (scripted runs); the store must
// be released.  Ends with the heap overflow error when a block cannot be had.
void allocateCurveBlocks(CurveStore& store, int segmentCount, int variableCount);
void releaseCurveStore(CurveStore& store);
void copyPoint(CurveStore& store, int destination, int source);
void clearComputed(CurveStore& store, int segmentCount);  // points 0..segmentCount

}  // namespace graph
