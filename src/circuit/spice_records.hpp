#pragma once
// The last pass: the flat list into element records, with K, F and H resolved against
// the inductors and sources they name, listed as the native reader lists its lines.
#include <string>
#include <vector>

#include "circuit/circuit.hpp"
#include "circuit/read_result.hpp"
#include "circuit/spice_expansion.hpp"

namespace circuit::spice {

// Fills c (counts, node names, maps, elements) from x, listing the title, every record
// and the notes; controlPassed tells of a .control block passed over.
// Remarks about the whole circuit (no source with an AC value) go to remarks as well.
void makeRecords(Expanded& x, bool controlPassed, Circuit& c, Listing& listing, std::vector<std::string>& remarks);

}  // namespace circuit::spice
