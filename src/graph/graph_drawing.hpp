#pragma once
// The graph screen: passes of labels, grid, frame, reference and current curves, one
// graph command between passes, until Esc.
#include "graph/workspace.hpp"

namespace graph {

// One pass: labels, grid, frame, reference and current curves, cut short by a waiting
// key.  Scripted runs call it with every point solved to draw the whole graph.
void drawPass(Workspace& ws);

// Returns on Esc with the console back in cleared 80-column text mode.
// Whether the Monte Carlo envelope was made for the sweep and node the graph now shows.
bool envelopeFits(const Workspace& ws);

void showGraph(Workspace& ws);

}  // namespace graph
