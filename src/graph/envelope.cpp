/*
 * Runs a Monte Carlo analysis over the current sweep's frequencies and stores its dB curves in the
 * plot state, beside the settings that identify that sweep.
 */
#include "graph/envelope.hpp"

#include "graph/scales.hpp"
#include "platform/program_end.hpp"

namespace graph {

void computeEnvelope(Workspace& ws, const analysis::Tolerances& tolerances) {
    const AnalysisSettings& s = ws.settings;
    SweepAxis axis = platform::withFpTraps([&] { return sweepAxis(s, ws.layout); });
    // Only this local axis turns to rad/s (1 Hz becomes about 6.283); the limits stored below keep
    // the settings' unit.
    if (s.frequencyInHertz)
        platform::withFpTraps([&] {
            for (Real& f : axis.frequencies) f *= numeric::twoPi;
        });
    analysis::Spread spread = analysis::monteCarlo(ws.circuit, ws.ota, axis.frequencies, s.outputNode, tolerances, 0, s.solver);
    // Touched only once the analysis has returned, so an exception from it leaves the previous
    // envelope whole.
    Envelope& e = ws.plot.envelope;
    e.present = true;
    e.startFrequency = s.startFrequency;
    e.endFrequency = s.endFrequency;
    e.segmentCount = s.segmentCount;
    e.linearScale = s.linearScale;
    e.frequencyInHertz = s.frequencyInHertz;
    e.outputNode = s.outputNode;
    e.minDb = std::move(spread.minDb);
    e.maxDb = std::move(spread.maxDb);
    e.p05Db = std::move(spread.p05Db);
    e.p95Db = std::move(spread.p95Db);
}

}  // namespace graph
