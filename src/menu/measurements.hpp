#pragma once
// Command B: the measurements of the output node's response over the sweep range.
#include <string>
#include <vector>

#include "analysis/measurements.hpp"
#include "graph/workspace.hpp"

namespace menu {

// One line of the listing: a highlighted name, then the value and its unit, or
// "ausente" when the measurement's point lies outside the range.
std::vector<std::string> measurementLines(const analysis::Measurements& m, bool hertz);

void listMeasurements(graph::Workspace& ws);

}  // namespace menu
