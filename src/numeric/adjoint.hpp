#pragma once
// The adjoint system of a point: Aᵀ(s)·y = d.  Where x = A⁻¹·b is every variable's
// response to the sources b, the adjoint y = A⁻ᵀ·d holds the response of the one output
// dᵀ·x to a unit current in every equation: dᵀ·x = yᵀ·b for any b.  One solve thus gives
// the transfer from every current the circuit could carry (each element's noise, the
// input source) to that output, where the direct way needs a solve per current.
//
// Use: allocateSystem as for buildSystem, then per point solveAdjoint; the storage is left
// holding the transposed system's solve, so the next forward solve builds again.  The
// classic elimination solves it, or the sparse engine once chooseAdjointSolver
// (engine.hpp) has given the storage an adjoint plan.
#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

// Solves Aᵀ(s)·y = d.  d by variables: d[k - 1] for variable k (the output's weights:
// 1 at the output node's variable, -1 at its reference's); y by equations: y[r - 1] for
// row r = 1..variableCount of A.  False when the system is singular.  Arithmetic faults
// end the program through the run-time error report.
bool solveAdjoint(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                  SystemStorage& storage, const Complex* d, Complex* y);

// The output's response to a unit current from p1 through an element into p2 (node
// indices), from the adjoint y: the current leaves p1's equation and enters p2's.
inline Complex currentTransfer(const circuit::Circuit& c, const Complex* y, int p1, int p2) {
    auto at = [&](int n) {
        const int r = n >= 0 && n < static_cast<int>(c.rowMap.size()) ? c.rowMap[n] : 0;
        return r == 0 ? Complex{} : y[r - 1];
    };
    const Complex a = at(p2), b = at(p1);
    return {a.re - b.re, a.im - b.im};
}

}  // namespace numeric
