#include "analysis/sensitivity.hpp"

#include <algorithm>
#include <cmath>

#include "circuit/catalogue.hpp"
#include "numeric/adjoint.hpp"
#include "numeric/derivative.hpp"
#include "numeric/engine.hpp"
#include "numeric/refinement.hpp"
#include "platform/program_end.hpp"

namespace analysis {

namespace {
constexpr Real dbPerNeper = 8.68588963806503655302L;       // 20 / ln 10
constexpr Real degreesPerRadian = 57.2957795130823208768L;  // 180 / π
}  // namespace

// With x the solution and y the adjoint of the output (Aᵀ·y = d, d the output's
// variable), the output's derivative with respect to any value p is yᵀ·(b' − A'·x): one
// adjoint solve for every value at once, a sum over the equations for each.
std::optional<std::vector<Sensitivity>> sensitivities(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                                      numeric::SystemStorage& storage, numeric::ComplexFrequency s,
                                                      int node) {
    const int n = c.variableCount;
    std::vector<numeric::Complex> values(n), slopes(n);
    if (!numeric::solveWithSlope(c, ota, s, storage, values.data(), slopes.data())) return std::nullopt;
    const numeric::Complex v = numeric::nodeValue(c, values.data(), node);
    if (v.re == 0 && v.im == 0) return std::nullopt;
    std::vector<numeric::Complex> output(n), adjoint(n), side(n);
    output[circuit::variableOfNode(c, node) - 1] = {1, 0};
    // The sparse engine's factors of that solve give the adjoint at once, refined as its
    // own solve would be; else its own solve.
    if (numeric::solveBuiltTransposed(storage, output.data(), adjoint.data()))
        numeric::refineAdjointFromFactors(c, ota, s, output.data(), storage, adjoint.data());
    else if (!numeric::solveAdjoint(c, ota, s, storage, output.data(), adjoint.data()))
        return std::nullopt;
    std::vector<Sensitivity> out;
    for (int e = 1; e <= c.elementCount; ++e) {
        const circuit::ElementRecord& element = c.elements[e];
        for (int p = 1; p <= circuit::entryOf(element.kind).parameterCount; ++p) {
            numeric::valueSlopeSide(c, s, e, p, values.data(), side.data());
            const Real x = element.value[p];
            Sensitivity r{e, p, x, {}, 0, 0};
            platform::withFpTraps([&] {
                numeric::Complex dv;
                for (int row = 0; row < n; ++row) {
                    const numeric::Complex t = numeric::complexMul(adjoint[row], side[row]);
                    dv.re += t.re;
                    dv.im += t.im;
                }
                numeric::Complex q = numeric::complexDiv(dv, v);
                r.s = {x * q.re, x * q.im};
                r.dbPerPercent = dbPerNeper * r.s.re / 100;
                r.degreesPerPercent = degreesPerRadian * r.s.im / 100;
            });
            out.push_back(r);
        }
    }
    return out;
}

void sortByMagnitude(std::vector<Sensitivity>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Sensitivity& a, const Sensitivity& b) {
        return std::hypot(a.s.re, a.s.im) > std::hypot(b.s.re, b.s.im);
    });
}

}  // namespace analysis
