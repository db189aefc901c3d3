#pragma once
// Command D: the sensitivity of the output node to every element value at a complex
// frequency, largest first.
#include <string>

#include "analysis/sensitivity.hpp"
#include "graph/workspace.hpp"

namespace menu {

// "[   R1] R  : S =  -0.50000000  -0.50000000j  -0.04342945 dB/%  -0.28647890 gr/%"
std::string sensitivityLine(const circuit::Circuit& c, const analysis::Sensitivity& x);

void listSensitivities(graph::Workspace& ws);

}  // namespace menu
