#pragma once
// The graph as a pass draws it: labels, grid, frame, reference and current curves, on
// the screen between two graph commands, or whole for a scripted picture.
#include "graph/workspace.hpp"

namespace graph {

// One pass: labels, grid, frame, reference and current curves, cut short by a waiting
// key.  Scripted runs call it with every point solved to draw the whole graph.
void drawPass(Workspace& ws);

// Whether the Monte Carlo envelope was made for the sweep and node the graph now shows.
bool envelopeFits(const Workspace& ws);

}  // namespace graph
