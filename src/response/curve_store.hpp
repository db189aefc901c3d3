#pragma once
// One whole solution vector per sweep point, so that redraws, node changes, the cursor
// and the reports never solve again, and zoom and pan move vectors instead of solving.
#include <cstdint>
#include <vector>

#include "numeric/complex.hpp"

namespace response {

// The graph's points 0..640; scripted runs may ask the store for any count memory holds.
constexpr int maxPoints = 641;

// A block holds the values of variables 1..variableCount at offsets 0..variableCount-1.
inline numeric::Complex& blockValue(numeric::Complex* block, int variable) { return block[variable - 1]; }
inline const numeric::Complex& blockValue(const numeric::Complex* block, int variable) { return block[variable - 1]; }

struct CurveStore {
    // By point, as many as the store was made for (the flags one byte each: the threads
    // of a sweep set their points' side by side).
    std::vector<numeric::Complex*> curveStore = std::vector<numeric::Complex*>(maxPoints);  // values [1..variableCount]
    std::vector<std::uint8_t> pointComputed = std::vector<std::uint8_t>(maxPoints);
    bool curveStoreAllocated = false;
    int blockValues = 0;  // the values a block holds: variableCount, or the kept ones
    // The variables the blocks hold, ascending, when a run keeps only what it shows (a
    // store of every variable would not fit); empty: every one, variable k in slot k.
    std::vector<int> keptVariables;
    std::vector<int> slotOfVariable;  // [variable]: its slot, 0 for one not kept
    int slot(int variable) const { return keptVariables.empty() ? variable : slotOfVariable[variable]; }
    bool holds(int variable) const {
        if (keptVariables.empty()) return variable >= 1 && variable <= blockValues;
        return variable >= 1 && variable < static_cast<int>(slotOfVariable.size()) && slotOfVariable[variable] != 0;
    }
    int blockPoints = 0;  // segmentCount + 1 the blocks were made for
    int quarterCount = 0, halfCount = 0, threeQuarterCount = 0;
    // Beside each block, when the delay or the continuous phase is asked for, the
    // derivative of every value with respect to s; it belongs to the values of the same
    // solve, so it counts only while the point is computed too.
    std::vector<numeric::Complex*> slopeStore = std::vector<numeric::Complex*>(maxPoints);
    std::vector<std::uint8_t> slopeComputed = std::vector<std::uint8_t>(maxPoints);
    bool slopesAllocated = false;

    numeric::Complex value(int point, int variable) const { return blockValue(curveStore[point], slot(variable)); }
    numeric::Complex slope(int point, int variable) const { return blockValue(slopeStore[point], slot(variable)); }
    bool hasSlope(int point) const { return slopesAllocated && pointComputed[point] && slopeComputed[point]; }
};

// The largest segment count that free memory allows, keeping 63 blocks' worth free
// beyond the store, at most 640; below 64 when even the smallest store does not fit.
int maxSegmentsFor(std::uint64_t freeBytes, int variableCount);
// The bytes a store of points points of variableCount values takes, its slopes beside it
// when asked (each value two 80-bit reals padded to 16 bytes).
std::uint64_t storeBytes(std::uint64_t points, int variableCount, bool slopes);
// An answer to the segment question made a multiple of 64 within 64..maxSegments.
int segmentCountFor(int answer, int maxSegments);

// Blocks for segmentCount + 1 points of variableCount values, all flags false, in place
// of any the store held, all or nothing in one piece; when the system refuses them, the
// largest multiple of 64 segments below that it gives (a count beyond the graph's, for a
// scripted run's exact points, is all or nothing).  Returns the segment count made,
// 0 (the store empty) when not even 64 segments could be had.  Asks and reports nothing.
// kept: the only variables to hold (ascending, within 1..variableCount), or empty for all.
int allocateCurveStore(CurveStore& store, int segmentCount, int variableCount, const std::vector<int>& kept = {});
// The slope blocks beside the allocated store, all or nothing, once; false when memory
// is short (the store is then as it was).
bool allocateSlopeBlocks(CurveStore& store);
// Frees the slope blocks too.
void releaseCurveStore(CurveStore& store);
void copyPoint(CurveStore& store, int destination, int source);  // the slopes with the values
// copyPoint with the point's flags.
void movePoint(CurveStore& store, int destination, int source);
void clearComputed(CurveStore& store, int segmentCount);  // points 0..segmentCount

}  // namespace response
