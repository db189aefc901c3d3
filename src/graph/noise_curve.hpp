#pragma once
// The noise analysis over the present sweep, for the graph's noise curve, the menu's
// listing and the scripted --noise.
#include <vector>

#include "analysis/noise.hpp"
#include "graph/workspace.hpp"

namespace graph {

// The input source, the temperature and the output the settings and the deck ask for:
// the output node (and the deck's .noise reference while the output is the deck's).
analysis::NoiseSetup noiseSetup(const Workspace& ws);
Real noiseCelsius(const Workspace& ws);

// Every point of the present sweep (the scales must be set up).
analysis::NoiseSweep sweepNoise(Workspace& ws, const analysis::NoiseSetup& setup);

// The output noise density in V/√Hz at ω (rad/s), solved in the workspace's system; NaN
// where the system is singular.
Real noiseDensityAt(const Workspace& ws, const analysis::NoiseSetup& setup, Real omega);

// The noise curve's own scale (key W): whole decades of the density, from the decade at
// or below the lowest drawn value to the one at or above the highest, at most 12.
struct NoiseScale {
    int top = -8, bottom = -9;  // powers of ten
};
NoiseScale noiseScaleFor(const std::vector<Real>& densities);
// The y of a density on it (0 at the top, height at the bottom), held as scaleY holds one.
int noiseY(const NoiseScale& scale, int height, Real density);

}  // namespace graph
