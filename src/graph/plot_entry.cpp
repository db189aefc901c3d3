/*
 * Sets a circuit's phase scale and vets its output node; the range test comes first, so
 * variableOfNode is asked only about nodes within 1..extendedNodeCount.
 */
#include "graph/plot_entry.hpp"

#include "graph/scales.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "platform/messages.hpp"

namespace graph {

void enterCircuit(PlotState& plot, const ScreenLayout& layout) {
    platform::withFpTraps([&] { setUpPhaseScale(plot, layout); });
}

std::string_view outputNodeProblem(const circuit::Circuit& c, int node) {
    if (node < 1 || node > c.extendedNodeCount) return _("Saída inválida");
    if (circuit::variableOfNode(c, node) == circuit::noVariable) return _("A tensäo neste nó é nula");
    return {};
}

}  // namespace graph
