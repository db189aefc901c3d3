#pragma once
// Command W: the noise at the output node, integrated over the present sweep, and its
// density and largest contributors at one frequency.
#include <string>

#include "analysis/noise.hpp"
#include "graph/workspace.hpp"

namespace menu {

// "[   R1]  1.2345678E-0017 V²/Hz   45.67 %"
std::string noiseShareLine(const circuit::Circuit& c, int element, Real share, Real total);

void listNoise(graph::Workspace& ws);

}  // namespace menu
