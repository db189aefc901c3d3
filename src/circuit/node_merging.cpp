#include "circuit/node_merging.hpp"

#include <string>
#include <utility>

#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"

namespace circuit {

void resetMaps(Circuit& c) {
    for (int i = 0; i <= maxNodeIndex; ++i) {
        c.rowMap[i] = static_cast<std::int16_t>(i);
        c.columnMap[i] = static_cast<std::int16_t>(i);
    }
}

// The smaller number survives, so joining with the ground (entry 0) grounds the other
// index too; the numbers above the one that disappears close the gap, keeping the rows
// and columns numbered without holes.
void mergeEntries(std::array<std::int16_t, maxNodeIndex + 1>& map, int a, int b) {
    std::int16_t lo = map[a], hi = map[b];
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) failRead("Circuito inválido"_cp);
    for (int i = 1; i <= maxNodeIndex; ++i) {
        if (map[i] == hi) map[i] = lo;
        if (map[i] > hi) --map[i];
    }
}

void elementMerge(Circuit& c, int r1, int r2, int c1, int c2) {
    mergeEntries(c.rowMap, r1, r2);
    mergeEntries(c.columnMap, c1, c2);
}

void stopAtIndexLimit() {
    failRead(std::string("O máximo número de incógnitas é ["_cp) + std::to_string(maxNodeIndex) + "]");
}

namespace {

// Extra indices are counted and checked before anything is merged, so a circuit that
// runs out of indices stops with its maps as the earlier elements left them.
int newExtraIndices(Circuit& c, int count) {
    int first = c.extendedNodeCount + 1;
    c.extendedNodeCount += count;
    if (c.extendedNodeCount > maxNodeIndex) stopAtIndexLimit();
    return first;
}

}  // namespace

void applyKindMerges(Circuit& c, ElementRecord& e) {
    auto& n = e.node;
    switch (e.kind) {
        case Kind::O:
            // Inputs share one voltage unknown; the output's current equation is dropped.
            elementMerge(c, n[3], 0, n[1], n[2]);
            --c.variableCount;
            --c.elementCount;
            break;
        case Kind::V:
        case Kind::E: {
            // The source current drops out by adding the two terminal equations; the
            // voltage relation gets the row of x, which has no column.
            int x = newExtraIndices(c, 1);
            n[5] = static_cast<std::uint8_t>(x);
            elementMerge(c, n[1], n[2], 0, x);
            break;
        }
        case Kind::F: {
            // The controlling branch is a short; x is its current, a column with no row.
            int x = newExtraIndices(c, 1);
            n[5] = static_cast<std::uint8_t>(x);
            elementMerge(c, x, 0, n[3], n[4]);
            break;
        }
        case Kind::H: {
            int x1 = newExtraIndices(c, 2);
            int x2 = x1 + 1;
            n[5] = static_cast<std::uint8_t>(x1);
            n[6] = static_cast<std::uint8_t>(x2);
            elementMerge(c, n[1], n[2], 0, x2);
            elementMerge(c, x1, 0, n[3], n[4]);
            break;
        }
        case Kind::R: case Kind::C: case Kind::L: case Kind::I: case Kind::Z: case Kind::A: case Kind::Y:
        case Kind::G: case Kind::N: case Kind::Q: case Kind::M: case Kind::U: case Kind::T: case Kind::X:
            break;  // stamped on the nodes as they are
    }
}

}  // namespace circuit
