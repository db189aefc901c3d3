#include "graph/noise_curve.hpp"

#include "graph/scales.hpp"
#include "platform/program_end.hpp"

namespace graph {

Real noiseCelsius(const Workspace& ws) {
    if (ws.settings.noiseTemperatureGiven) return ws.settings.noiseCelsius;
    return ws.circuit.deckNoise.temperature;
}

analysis::NoiseSetup noiseSetup(const Workspace& ws) {
    const circuit::Circuit& c = ws.circuit;
    analysis::NoiseSetup setup;
    setup.output = ws.settings.outputNode;
    if (c.deckNoise.given && c.deckNoise.output == setup.output) setup.reference = c.deckNoise.reference;
    const int chosen = ws.settings.noiseInput;
    if (chosen >= 1 && chosen <= c.elementCount && analysis::isIndependentSource(c.elements[chosen].kind))
        setup.input = chosen;
    else if (c.deckNoise.given)
        setup.input = c.deckNoise.source;
    else
        setup.input = analysis::firstIndependentSource(c);
    setup.sources = analysis::noiseSources(c, noiseCelsius(ws));
    return setup;
}

std::vector<Real> sweepOmegas(const Workspace& ws) {
    std::vector<Real> omegas;
    platform::withFpTraps([&] {
        for (int i = 0; i <= ws.settings.segmentCount; ++i) {
            const Real f = pointFrequency(ws.plot, ws.settings, i);
            omegas.push_back(ws.settings.frequencyInHertz ? f * numeric::twoPi : f);
        }
    });
    return omegas;
}

analysis::NoiseSweep sweepNoise(Workspace& ws, const analysis::NoiseSetup& setup) {
    return analysis::noiseSweep(ws.circuit, ws.ota, ws.storage, setup, sweepOmegas(ws));
}

}  // namespace graph
