/*
 * Keeps the solution vectors of a sweep in one zeroed piece of memory, with a table of pointers
 * into it by point and a second such piece for the slopes. The sizing functions turn free memory
 * and the user's answer into a segment count; allocateCurveStore then makes the blocks, and
 * allocateSlopeBlocks can add slopes of the same shape afterwards. Flags by point tell which
 * blocks hold a solution. Entry 0 of each table is also the address to free, so points are moved
 * by copying values, not pointers.
 */
#include "response/curve_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>


namespace response {

namespace {
// A value is two 80-bit reals, each padded to 16 bytes in memory: the memory maximum is
// reckoned with the size the blocks really take.
constexpr std::uint64_t bytesPerValue = sizeof(numeric::Complex);
constexpr int maxSegmentCount = maxPoints - 1;
}  // namespace

// One group of 64 blocks is held back. With 10 variables at 32 bytes a value, 100000 free bytes
// make 312 blocks, 4 groups, and so 192 segments. From 64 to 127 blocks the result is 0, below
// that -64.
int maxSegmentsFor(std::uint64_t freeBytes, int variableCount) {
    std::uint64_t blocks = freeBytes / (std::max(variableCount, 1) * bytesPerValue);
    std::uint64_t sixtyFours = blocks / 64;
    if (sixtyFours < 1) return -64;
    return static_cast<int>(std::min<std::uint64_t>((sixtyFours - 1) * 64, maxSegmentCount));
}

std::uint64_t storeBytes(std::uint64_t points, int variableCount, bool slopes) {
    return points * static_cast<std::uint64_t>(std::max(variableCount, 1)) * bytesPerValue * (slopes ? 2 : 1);
}

// 200 becomes 192 and 50 becomes 64. The cap comes last and beats the floor: with maxSegments 0
// the result is 0.
int segmentCountFor(int answer, int maxSegments) {
    int n = answer / 64 * 64;
    if (n < 64) n = 64;
    if (n > maxSegments) n = maxSegments;
    return n;
}

namespace {

bool allocateBlocks(CurveStore& store, int segmentCount, int variableCount, const std::vector<int>& kept) {
    // All or nothing, in one piece: zeroed pages straight from the system, untouched
    // until a point is stored, so that the threads of a sweep fault in their own points
    // side by side instead of the caller faulting in all of them first.
    const auto points = static_cast<std::size_t>(segmentCount) + 1;
    const int held = kept.empty() ? variableCount : static_cast<int>(kept.size());
    // At least one value a point, so that calloc is not asked for zero bytes, whose null result
    // would look like a lack of memory.
    const auto values = static_cast<std::size_t>(std::max(held, 1));
    auto* blocks = static_cast<numeric::Complex*>(std::calloc(points * values, sizeof(numeric::Complex)));
    if (!blocks) return false;
    // The tables never shrink below the graph's 641 entries; those beyond the points made stay
    // null.
    const std::size_t tables = std::max<std::size_t>(points, maxPoints);
    try {
        store.curveStore.assign(tables, nullptr);
        store.pointComputed.assign(tables, 0);
        store.slopeStore.assign(tables, nullptr);
        store.slopeComputed.assign(tables, 0);
        store.keptVariables = kept;
        store.slotOfVariable.assign(kept.empty() ? 0 : static_cast<std::size_t>(variableCount) + 1, 0);
        // Slots count from 1, as blockValue expects, leaving 0 for "not kept": with variables 2
        // and 5 kept, 2 gets slot 1 and 5 gets slot 2.
        for (std::size_t k = 0; k < kept.size(); ++k) store.slotOfVariable[kept[k]] = static_cast<int>(k) + 1;
    } catch (const std::bad_alloc&) {
        std::free(blocks);
        return false;
    }
    for (std::size_t i = 0; i < points; ++i) store.curveStore[i] = blocks + i * values;
    store.blockValues = held;
    store.blockPoints = static_cast<int>(points);
    clearComputed(store, segmentCount);
    // Set only when nothing can fail any more; after a failure above, the store still counts as
    // empty.
    store.curveStoreAllocated = true;
    store.quarterCount = segmentCount / 4;
    store.halfCount = segmentCount / 2;
    store.threeQuarterCount = store.quarterCount + store.halfCount;
    return true;
}

}  // namespace

// The old store goes first, so its points are lost even if no new one can be made. When 320
// segments are refused, the loop tries 256, 192, 128 and 64.
int allocateCurveStore(CurveStore& store, int segmentCount, int variableCount, const std::vector<int>& kept) {
    releaseCurveStore(store);
    if (allocateBlocks(store, segmentCount, variableCount, kept)) return segmentCount;
    if (segmentCount > maxSegmentCount) return 0;
    for (int n = (segmentCount - 1) / 64 * 64; n >= 64; n -= 64)
        if (allocateBlocks(store, n, variableCount, kept)) return n;
    return 0;
}

bool allocateSlopeBlocks(CurveStore& store) {
    if (store.slopesAllocated) return true;
    if (!store.curveStoreAllocated) return false;
    const auto points = static_cast<std::size_t>(store.blockPoints);
    const auto values = static_cast<std::size_t>(std::max(store.blockValues, 1));
    auto* blocks = static_cast<numeric::Complex*>(std::calloc(points * values, sizeof(numeric::Complex)));
    if (!blocks) return false;
    for (std::size_t i = 0; i < points; ++i) store.slopeStore[i] = blocks + i * values;
    // Points solved earlier keep their values but have no slopes yet, so hasSlope stays false for
    // them until they are solved again.
    std::fill(store.slopeComputed.begin(), store.slopeComputed.end(), 0);
    store.slopesAllocated = true;
    return true;
}

// A second call finds both flags false and does nothing, so callers need not ask first. The flags
// by point and the counts are left as they were.
void releaseCurveStore(CurveStore& store) {
    if (store.slopesAllocated) {
        std::free(store.slopeStore[0]);
        std::fill(store.slopeStore.begin(), store.slopeStore.end(), nullptr);
        store.slopesAllocated = false;
    }
    if (!store.curveStoreAllocated) return;
    std::free(store.curveStore[0]);  // the one piece all the points lie in
    std::fill(store.curveStore.begin(), store.curveStore.end(), nullptr);
    store.curveStoreAllocated = false;
}

// Both points must lie within the blocks made, 0..blockPoints-1; the flags are left to movePoint.
void copyPoint(CurveStore& store, int destination, int source) {
    std::copy_n(store.curveStore[source], store.blockValues, store.curveStore[destination]);
    if (store.slopesAllocated)
        std::copy_n(store.slopeStore[source], store.blockValues, store.slopeStore[destination]);
}

void movePoint(CurveStore& store, int destination, int source) {
    if (destination != source) copyPoint(store, destination, source);
    store.pointComputed[destination] = store.pointComputed[source];
    store.slopeComputed[destination] = store.slopeComputed[source];
}

void clearComputed(CurveStore& store, int segmentCount) {
    // The slope flags may stay set, since hasSlope asks for this flag too.
    std::fill_n(store.pointComputed.begin(), segmentCount + 1, 0);
}

}  // namespace response
