#pragma once
// What the plot needs of a freshly read circuit, the same for the menu, the scripted runs
// and the test rigs: the phase scale and an output node that has a voltage.
#include <string_view>

#include "circuit/circuit.hpp"
#include "graph/analysis_settings.hpp"

namespace graph {

// The plot's part of entering the menu for a circuit: the phase scale of the layout.  (The
// solution's column is the storage's own: numeric::solutionValue.)
void enterCircuit(PlotState& plot, const ScreenLayout& layout);

// Why node cannot be the graph's output, as the questions say it ("Saída inválida" when
// outside 1..extendedNodeCount, "A tensäo neste nó é nula" when its voltage is identically
// zero), or empty when it can.
std::string_view outputNodeProblem(const circuit::Circuit& c, int node);

}  // namespace graph
