#include "graph/measured_output.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/circuit_response.hpp"
#include "analysis/pole_zero_memo.hpp"
#include "graph/scales.hpp"
#include "platform/program_end.hpp"
#include "platform/progress.hpp"

namespace graph {

namespace {
// Each solve is a step of long work, and a place where it may stop (Esc, while B runs).
analysis::ResponseAt outputResponse(Workspace& ws) {
    analysis::ResponseAt at = analysis::circuitResponse(ws.circuit, ws.ota, ws.storage, ws.plot.outputVariable,
                                                        ws.settings.frequencyInHertz);
    return [at = std::move(at)](Real f) {
        platform::advanceWork();
        platform::throwIfStopped();
        return at(f);
    };
}

// The pole search's time grows about as the cube of the circuit's size (a ladder of 100
// sections 0.3 s, of 400 sections 8 s): beyond this many variables the measurements
// rest on the sweep's points alone.
constexpr int largestCensus = 160;

// The output's poles and zeros, where the circuit is rational and the search accounts
// for every one out to well beyond the sweep's top (reach, rad/s); else none, and the
// measurements rest on the sweep's points alone.  Searched once for the circuit as it
// stands, whatever asks next.
std::vector<numeric::Complex> outputRoots(Workspace& ws, Real reach) {
    if (ws.circuit.variableCount > largestCensus) return {};
    const analysis::PoleZeroResult& r = analysis::polesAndZerosOnce(ws.poleZeros, ws.circuit, ws.ota, ws.plot.outputVariable);
    std::vector<numeric::Complex> out;
    using analysis::PoleZeroStatus;
    const bool allNear = (r.status == PoleZeroStatus::farMissed || r.status == PoleZeroStatus::unreached) &&
                         r.searchedRadius > 2 * reach;
    if (r.status != PoleZeroStatus::ok && !allNear) return out;
    for (const auto* list : {&r.poles, &r.zeros})
        for (const analysis::Root& root : *list) out.push_back(root.s);
    return out;
}

}  // namespace

analysis::Measurements measureOutput(Workspace& ws, Real levelDb, analysis::LevelFrom from) {
    const SweepAxis axis = platform::withFpTraps([&] { return sweepAxis(ws.settings, ws.layout); });
    const Real radiansPerUnit = ws.settings.frequencyInHertz ? numeric::twoPi : 1;
    Real top = 0;
    for (Real f : axis.frequencies) top = std::max(top, std::fabs(f) * radiansPerUnit);
    return analysis::measure(axis.frequencies, axis.logarithmic, radiansPerUnit, levelDb, outputResponse(ws), from,
                             outputRoots(ws, top));
}

std::optional<numeric::Complex> outputAt(Workspace& ws, Real frequency) {
    auto r = outputResponse(ws)(frequency);
    if (!r) return std::nullopt;
    return r->v;
}

}  // namespace graph
