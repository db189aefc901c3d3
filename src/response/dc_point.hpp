#pragma once
// A deck's point at 0 Hz, where the stamps in 1/s divide by zero: solved as the limit
// s → 0 (circuit/dc_limit.hpp), which is the circuit's DC solution.
#include <string>

#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"

namespace response {

// The limit's solution by the circuit's own variables into block (1..variableCount), and
// its derivative with respect to s into slopes when slopes is not null.  False with the
// reason when the circuit has no DC solution, or when the slope is asked for and the
// limit leaves it undecided (a loop of inductors, a nullor).
bool solveDcPoint(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::Complex* block,
                  numeric::Complex* slopes, std::string& reason);

// The sweep's points at 0 Hz go to solveDcPoint: a SPICE deck's (a native netlist keeps
// the classic run-time error there).
inline bool limitAtZero(const circuit::Circuit& c) { return !c.nodeNames.empty(); }

}  // namespace response
