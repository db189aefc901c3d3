#pragma once
// Command Z: the poles of the circuit, then the zeros of the output node's voltage, each
// real root and each complex pair once, with f0 and Q in the unit of the axis.
#include <string>

#include "analysis/poles_zeros.hpp"
#include "graph/workspace.hpp"

namespace menu {

// "[ 2] -3.284687E+0003 ±j 6.565446E+0003 f0: 7.341270E+0003 Q:  1.1175 x2"; an unstable
// root ends in "[instável]".  unit: 1 for rad/s, 2π for hertz.
std::string rootLine(int index, const analysis::Root& r, Real unit);

// The roots as listed: a pair once (its member with Im > 0), a real root once.
std::vector<analysis::Root> listedRoots(const std::vector<analysis::Root>& roots);

// The listing, then the question whether to show the s-plane map; true when it was
// shown (the screen is then cleared).
bool listPolesAndZeros(graph::Workspace& ws);

}  // namespace menu
