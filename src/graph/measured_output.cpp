#include "graph/measured_output.hpp"

#include "analysis/circuit_response.hpp"
#include "analysis/poles_zeros.hpp"
#include "graph/scales.hpp"
#include "platform/program_end.hpp"

namespace graph {

namespace {
analysis::ResponseAt outputResponse(Workspace& ws) {
    return analysis::circuitResponse(ws.circuit, ws.ota, ws.storage, ws.plot.outputVariable,
                                     ws.settings.frequencyInHertz);
}

// The pole search's time grows about as the cube of the circuit's size (a ladder of 100
// sections 0.3 s, of 400 sections 8 s): beyond this many variables the measurements
// rest on the sweep's points alone.
constexpr int largestCensus = 160;

// The output's poles and zeros, where the circuit is rational and the search accounts
// for every one; else none, and the measurements rest on the sweep's points alone.
std::vector<numeric::Complex> outputRoots(Workspace& ws) {
    if (ws.circuit.variableCount > largestCensus) return {};
    const analysis::PoleZeroResult r = analysis::polesAndZeros(ws.circuit, ws.ota, ws.plot.outputVariable);
    std::vector<numeric::Complex> out;
    if (r.status != analysis::PoleZeroStatus::ok) return out;
    for (const auto* list : {&r.poles, &r.zeros})
        for (const analysis::Root& root : *list) out.push_back(root.s);
    return out;
}

}  // namespace

analysis::Measurements measureOutput(Workspace& ws, Real levelDb, analysis::LevelFrom from) {
    const SweepAxis axis = platform::withFpTraps([&] { return sweepAxis(ws.settings, ws.layout); });
    return analysis::measure(axis.frequencies, axis.logarithmic, ws.settings.frequencyInHertz ? numeric::twoPi : 1,
                             levelDb, outputResponse(ws), from, outputRoots(ws));
}

std::optional<numeric::Complex> outputAt(Workspace& ws, Real frequency) {
    auto r = outputResponse(ws)(frequency);
    if (!r) return std::nullopt;
    return r->v;
}

}  // namespace graph
