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

// ω in rad/s of every point of the present sweep (the scales must be set up).
std::vector<Real> sweepOmegas(const Workspace& ws);

// Every point of the present sweep.
analysis::NoiseSweep sweepNoise(Workspace& ws, const analysis::NoiseSetup& setup);

}  // namespace graph
