/*
 * Gathers the noise analysis's inputs, solves them and places the densities on a decade scale. The
 * setup from noiseSetup feeds both sweepNoise, for the whole grid of points, and noiseDensityAt,
 * for one ω; noiseY then plots on the decades noiseScaleFor chose.
 */
#include "graph/noise_curve.hpp"

#include <cmath>
#include <limits>

#include "graph/response_curves.hpp"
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
    // The index is checked against 1..elementCount before the element is read; a choice that is
    // not an independent source falls back to the deck's source, then to the first one in the
    // circuit.
    if (chosen >= 1 && chosen <= c.elementCount && analysis::isIndependentSource(c.elements[chosen].kind))
        setup.input = chosen;
    else if (c.deckNoise.given)
        setup.input = c.deckNoise.source;
    else
        setup.input = analysis::firstIndependentSource(c);
    setup.sources = analysis::noiseSources(c, noiseCelsius(ws));
    setup.solver = ws.settings.solver;
    return setup;
}

analysis::NoiseSweep sweepNoise(Workspace& ws, const analysis::NoiseSetup& setup) {
    return analysis::noiseSweep(ws.circuit, ws.ota, ws.storage, setup, pointGrid(ws.plot, ws.settings));
}

Real noiseDensityAt(const Workspace& ws, const analysis::NoiseSetup& setup, Real omega) {
    analysis::NoisePoint p;
    if (!analysis::noiseAt(ws.circuit, ws.ota, ws.storage, setup, {0, omega}, p))
        return std::numeric_limits<Real>::quiet_NaN();
    return p.output;
}

NoiseScale noiseScaleFor(const std::vector<Real>& densities) {
    return platform::withFpTraps([&] {
        Real low = 0, high = 0;
        bool any = false;
        for (Real d : densities) {
            // Zero, negative, infinite and NaN densities have no usable decade, so they don't
            // stretch the scale.
            if (!(d > 0) || !std::isfinite(d)) continue;
            const Real e = std::log10(d);
            low = any ? std::min(low, e) : e;
            high = any ? std::max(high, e) : e;
            any = true;
        }
        if (!any) return NoiseScale{};
        // Densities from 3e-9 to 2e-7 have exponents -8.52 and -6.70, giving bottom -9 and top -6.
        NoiseScale s{static_cast<int>(std::ceil(high)), static_cast<int>(std::floor(low))};
        // Densities all exactly 1e-8 would give a scale of no height.
        if (s.top == s.bottom) ++s.top;
        s.bottom = std::max(s.bottom, s.top - 12);
        return s;
    });
}

int noiseY(const NoiseScale& scale, int height, Real density) {
    const Real e = platform::withFpTraps([&] { return density > 0 ? std::log10(density) : Real(-4000); });
    return scaleY(ValueScale{Real(scale.top), Real(scale.bottom), 1}, height, e);
}

}  // namespace graph
