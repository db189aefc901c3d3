#pragma once
// Room analysis/: what is derived from solved circuits; uses numeric/ and below.
// One node's response of a circuit as the measurements see it: the voltage and its
// exact derivative at any frequency of the sweep's axis, solved on the circuit itself.
#include "analysis/measurements.hpp"
#include "circuit/circuit.hpp"
#include "numeric/system_storage.hpp"

namespace analysis {

// The response of outputVariable at s = j·w, with w = f in rad/s or 2·pi·f with the axis
// in hertz, and dV/df.  The storage is used for the solves; circuit, parameters and
// storage must outlive the function.  Arithmetic faults end the program as a solve does.
ResponseAt circuitResponse(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                           numeric::SystemStorage& storage, int outputVariable, bool hertz);

}  // namespace analysis
