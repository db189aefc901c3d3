#include "circuit/node_merging.hpp"

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"

namespace circuit {

void resetMaps(Circuit& c) {
    const int size = c.bounded ? maxNodeIndex + 1 : c.extendedNodeCount + 1;
    c.rowMap.resize(size);
    c.columnMap.resize(size);
    for (int i = 0; i < size; ++i) c.rowMap[i] = c.columnMap[i] = i;
}

// The smaller number survives, so joining with the ground (entry 0) grounds the other
// index too; the numbers above the one that disappears close the gap, keeping the rows
// and columns numbered without holes.
void mergeEntries(std::vector<int>& map, int a, int b) {
    int lo = map[a], hi = map[b];
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) failRead(_("Circuito inválido"));
    for (std::size_t i = 1; i < map.size(); ++i) {
        if (map[i] == hi) map[i] = lo;
        if (map[i] > hi) --map[i];
    }
}

void elementMerge(Circuit& c, int r1, int r2, int c1, int c2) {
    mergeEntries(c.rowMap, r1, r2);
    mergeEntries(c.columnMap, c1, c2);
}

void stopAtIndexLimit() {
    failRead(platform::fill(_("O máximo número de incógnitas é [%1]"), {std::to_string(maxNodeIndex)}));
}

namespace {

// Extra indices are counted and checked before anything is merged, so a circuit that
// runs out of indices stops with its maps as the earlier elements left them.  Maps that
// grow with the circuit take the next numbers after the highest entry, as the classic
// maps' entries beyond the circuit stand (merges close every gap).
int newExtraIndices(Circuit& c, int count) {
    int first = c.extendedNodeCount + 1;
    c.extendedNodeCount += count;
    if (c.bounded && c.extendedNodeCount > maxNodeIndex) stopAtIndexLimit();
    for (std::vector<int>* map : {&c.rowMap, &c.columnMap})
        while (static_cast<int>(map->size()) <= c.extendedNodeCount)
            map->push_back(*std::max_element(map->begin(), map->end()) + 1);
    return first;
}

}  // namespace

void applyKindMerges(Circuit& c, ElementRecord& e) {
    auto& n = e.node;
    switch (e.kind) {
        case Kind::O:
            if (e.voltageNoise > 0 || e.currentNoise > 0) {
                // A noisy one keeps its record and its inputs their own columns: the
                // output's current equation gives its row to x, v(e1) - v(e2) = 0, on
                // whose right the input noise voltage stands.
                int x = newExtraIndices(c, 1);
                n[5] = static_cast<std::uint8_t>(x);
                elementMerge(c, n[3], 0, 0, x);
                break;
            }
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
            n[5] = x;
            elementMerge(c, n[1], n[2], 0, x);
            break;
        }
        case Kind::F: {
            // The controlling branch is a short; x is its current, a column with no row.
            int x = newExtraIndices(c, 1);
            n[5] = x;
            elementMerge(c, x, 0, n[3], n[4]);
            break;
        }
        case Kind::H: {
            int x1 = newExtraIndices(c, 2);
            int x2 = x1 + 1;
            n[5] = x1;
            n[6] = x2;
            elementMerge(c, n[1], n[2], 0, x2);
            elementMerge(c, x1, 0, n[3], n[4]);
            break;
        }
        case Kind::R: case Kind::C: case Kind::L: case Kind::I: case Kind::Z: case Kind::A: case Kind::Y:
        case Kind::G: case Kind::N: case Kind::Q: case Kind::M: case Kind::U: case Kind::T: case Kind::X: case Kind::K:
            break;  // stamped on the nodes as they are
    }
}

}  // namespace circuit
