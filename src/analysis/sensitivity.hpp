#pragma once
// Normalised sensitivities of one node's voltage to every value of every element at a
// complex frequency: S = (x / V)·∂V/∂x, exact, from each value's stamp derivative and a
// solve of the same matrix.  A relative change δ of x moves ln V by S·δ, so the gain
// moves by (20 / ln 10)·Re S·δ dB and the phase by (180 / π)·Im S·δ degrees.
#include <optional>
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace analysis {

struct Sensitivity {
    int element;    // 1..elementCount
    int parameter;  // 1..the kind's parameter count
    Real value;     // x
    numeric::Complex s;
    Real dbPerPercent, degreesPerPercent;  // for x one per cent larger
};

// In element and parameter order.  Nothing when the system is singular at s or the
// node's voltage is exactly 0 there (no relative change is defined).
std::optional<std::vector<Sensitivity>> sensitivities(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                                      numeric::SystemStorage& storage, numeric::ComplexFrequency s,
                                                      int node);

// Largest |S| first; equal ones in element order.
void sortByMagnitude(std::vector<Sensitivity>& list);

}  // namespace analysis
