#pragma once
// Node merging: ideal op amps, voltage sources and controlled sources are expressed by
// joining entries of the row map and the column map; V, E, F and H get extra indices.
#include <vector>

#include "circuit/circuit.hpp"

namespace circuit {

// Identity maps: of the classic size for a bounded circuit, else of extendedNodeCount + 1.
void resetMaps(Circuit& c);
// Joins the entries of a and b; fails the reading with "Circuito inválido" when they
// are already equal.
void mergeEntries(std::vector<int>& map, int a, int b);
// More node indices (nodes and extra variables) than the maps hold.
[[noreturn]] void stopAtIndexLimit();
void elementMerge(Circuit& c, int r1, int r2, int c1, int c2);
// The per-kind step for the record just read (slot c.elementCount).
void applyKindMerges(Circuit& c, ElementRecord& e);

}  // namespace circuit
