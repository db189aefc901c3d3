/*
 * Lays out all the arrays of a Bookkeeping in one block of memory. The same layOut runs twice:
 * first over a null base, where it only adds up the bytes, then over the real block, where it
 * hands out pointers. Because both passes make the same requests in the same order, the size and
 * the layout cannot drift apart.
 */
#include "numeric/bookkeeping.hpp"

namespace numeric {

namespace {

struct Carver {
    char* p;
    std::size_t used = 0;
    // With a null base this returns null but still advances used, which is what makes the
    // measuring pass work.
    template <class T>
    T* take(std::size_t count) {
        T* out = p ? reinterpret_cast<T*>(p + used) : nullptr;
        // Rounds each array up to a multiple of 16 bytes, so that the next one starts at such an
        // offset: 5 ints of 4 bytes take 32 bytes, not 20.
        used += (count * sizeof(T) + 15) / 16 * 16;
        return out;
    }
};

Bookkeeping layOut(Carver& c, int lastRow, int lastColumn) {
    Bookkeeping w;
    const std::size_t rows = static_cast<std::size_t>(lastRow) + 1;
    const std::size_t columns = static_cast<std::size_t>(lastColumn) + 1;
    // Index 0 counts too, so a last row of 63 needs one word and 64 needs two.
    w.rowWords = lastRow / wordBits + 1;
    w.columnWords = lastColumn / wordBits + 1;
    // Quotients of step i lie in columns i + 1..lastColumn.
    std::size_t quotients = 0;
    // With lastRow 3 and lastColumn 5 this gives 4 + 3 + 2 = 9. lastColumn must not be less than
    // lastRow, since a negative difference would become a huge unsigned count.
    for (int i = 1; i <= lastRow; ++i) quotients += static_cast<std::size_t>(lastColumn - i);
    w.xRe = c.take<Real>(quotients + 1);
    w.xIm = c.take<Real>(quotients + 1);
    w.blockRe = c.take<Real*>(rows);
    w.blockIm = c.take<Real*>(rows);
    w.positionOf = c.take<int>(rows);
    w.blockAt = c.take<int>(rows);
    w.maybe = c.take<Word>(rows * w.columnWords);
    w.negRe = c.take<Word>(rows * w.columnWords);
    w.negIm = c.take<Word>(rows * w.columnWords);
    w.columnBlocks = c.take<Word>(columns * w.rowWords);
    w.active = c.take<Word>(w.rowWords);
    w.eager = c.take<Word>(w.rowWords);
    w.touched = c.take<Word>(w.rowWords);
    w.negBlocks = c.take<Word>(w.rowWords);
    w.waitsFrom = c.take<int>(rows);
    // One entry more than rows, because the start table runs to index lastRow + 1, where the last
    // step ends.
    w.stepStart = c.take<int>(rows + 1);
    w.xColumn = c.take<int>(quotients + 1);
    w.signRe = c.take<Word>(w.columnWords);
    w.signIm = c.take<Word>(w.columnWords);
    w.zeroX = c.take<Word>(w.columnWords);
    w.live = c.take<Word>(w.columnWords);
    w.nonZeroX = c.take<Word>(w.columnWords);
    w.pairSteps = c.take<PairStep>(rows);
    w.runKind = c.take<int>(rows);
    w.runEnd = c.take<int>(rows);
    w.stepSignRe = c.take<Word>(rows * w.columnWords);
    w.stepSignIm = c.take<Word>(rows * w.columnWords);
    w.minusZeroRow = c.take<unsigned char>(rows);
    w.replayRe = c.take<Real>(columns);
    w.replayIm = c.take<Real>(columns);
    w.replayNegRe = c.take<Word>(w.columnWords);
    w.replayNegIm = c.take<Word>(w.columnWords);
    w.replayNonZero = c.take<Word>(w.columnWords);
    // A fixed budget that grows with the rows and not with their square: lastRow 10 gives 16 * 11
    // + 64 = 240 entries for each of the two plan lists.
    w.planCapacity = 16 * static_cast<int>(rows) + 64;
    w.startBits = c.take<Word>(rows * w.columnWords);
    w.planStart = c.take<Word>(rows * w.columnWords);
    w.planBits = c.take<Word>(rows * w.columnWords);
    w.planFinal = c.take<Word>(rows * w.columnWords);
    w.planPivot = c.take<int>(rows);
    w.planBlockStart = c.take<int>(rows + 1);
    w.planBlocks = c.take<int>(static_cast<std::size_t>(w.planCapacity));
    w.planColumnStart = c.take<int>(rows + 1);
    w.planColumns = c.take<int>(static_cast<std::size_t>(w.planCapacity));
    return w;
}

}  // namespace

std::size_t bookkeepingBytes(int lastRow, int lastColumn) {
    Carver c{nullptr};
    layOut(c, lastRow, lastColumn);
    return c.used;
}

// The block must have at least bookkeepingBytes of the same two arguments and must outlive the
// result, which only points into it. The arrays are not cleared here.
Bookkeeping carveBookkeeping(void* block, int lastRow, int lastColumn) {
    Carver c{static_cast<char*>(block)};
    return layOut(c, lastRow, lastColumn);
}

}  // namespace numeric
