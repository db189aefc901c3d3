#pragma once
// Command J: tolerances, then the Monte Carlo analysis of the output node, whose
// envelope the graph then shows around the curve; no tolerance clears it.
#include "graph/workspace.hpp"

namespace menu {

void runMonteCarlo(graph::Workspace& ws);

}  // namespace menu
