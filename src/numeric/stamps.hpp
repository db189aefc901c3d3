#pragma once
// Fills the system matrix at a complex frequency with the stamp of every element.
#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

struct ComplexFrequency {
    Real sigma = 0;  // rad/s
    Real omega = 0;  // rad/s
};

// Clears rows 0..variableCount, columns 0..variableCount + 1, then adds every stamp.
// Arithmetic faults end the program through the run-time error report.
void buildSystem(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                 SystemStorage& storage);

}  // namespace numeric
