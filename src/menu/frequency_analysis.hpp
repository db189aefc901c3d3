#pragma once
// Command A: the circuit solved at one complex frequency, every nodal voltage and
// controlling current listed (the solve and its lines are response/'s, shared with the
// scripted runs).
#include <string>
#include <string_view>
#include <vector>

#include "graph/workspace.hpp"

namespace menu {

// The question of command A: the real and imaginary parts in the axis unit, the last
// complex frequency as their defaults; the answer becomes ws.frequency (rad/s), and the
// heading line follows.
void askComplexFrequency(graph::Workspace& ws, std::string_view heading);

void analyseAtFrequency(graph::Workspace& ws);

}  // namespace menu
