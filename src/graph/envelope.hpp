#pragma once
// The Monte Carlo analysis of the output node over the sweep the settings describe,
// kept as the graph's envelope.
#include "analysis/monte_carlo.hpp"
#include "graph/workspace.hpp"

namespace graph {

// Runs the analysis on the sweep's points and keeps its spread in ws.plot.envelope
// together with the sweep it belongs to.
void computeEnvelope(Workspace& ws, const analysis::Tolerances& tolerances);

}  // namespace graph
