#include "graph/measured_output.hpp"

#include "analysis/circuit_response.hpp"
#include "graph/scales.hpp"
#include "platform/program_end.hpp"

namespace graph {

namespace {
analysis::ResponseAt outputResponse(Workspace& ws) {
    return analysis::circuitResponse(ws.circuit, ws.ota, ws.storage, ws.plot.outputVariable,
                                     ws.settings.frequencyInHertz);
}
}  // namespace

analysis::Measurements measureOutput(Workspace& ws, Real levelDb, analysis::LevelFrom from) {
    const SweepAxis axis = platform::withFpTraps([&] { return sweepAxis(ws.settings, ws.layout); });
    return analysis::measure(axis.frequencies, axis.logarithmic, ws.settings.frequencyInHertz ? numeric::twoPi : 1,
                             levelDb, outputResponse(ws), from);
}

std::optional<numeric::Complex> outputAt(Workspace& ws, Real frequency) {
    auto r = outputResponse(ws)(frequency);
    if (!r) return std::nullopt;
    return r->v;
}

}  // namespace graph
