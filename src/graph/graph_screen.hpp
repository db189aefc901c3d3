#pragma once
// The graph screen: passes of labels, grid, frame, reference and current curves, one
// graph command between passes, until Esc.
#include "graph/workspace.hpp"

namespace graph {

// Returns on Esc with the console back in cleared 80-column text mode.
void showGraph(Workspace& ws);

}  // namespace graph
