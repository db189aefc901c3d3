#include "analysis/sensitivity.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "circuit/catalogue.hpp"
#include "circuit/dc_limit.hpp"
#include "numeric/adjoint.hpp"
#include "numeric/derivative.hpp"
#include "numeric/engine.hpp"
#include "numeric/refinement.hpp"
#include "platform/program_end.hpp"
#include "response/dc_point.hpp"
#include "shell/runtime_report.hpp"

namespace analysis {

namespace {
constexpr Real dbPerNeper = 8.68588963806503655302L;       // 20 / ln 10
constexpr Real degreesPerRadian = 57.2957795130823208768L;  // 180 / π
}  // namespace

// With x the solution and y the adjoint of the output (Aᵀ·y = d, d the output's
// variable), the output's derivative with respect to any value p is yᵀ·(b' − A'·x): one
// adjoint solve for every value at once, a sum over the equations for each.
namespace {

// The sensitivity of the output v to value x from the adjoint y and the value's side
// b' - A'·x: x·(yᵀ·side)/v, and what one per cent more does to the gain and the phase.
Sensitivity relative(int e, int p, Real x, const std::vector<numeric::Complex>& adjoint,
                     const std::vector<numeric::Complex>& side, numeric::Complex v) {
    Sensitivity r{e, p, x, {}, 0, 0};
    platform::withFpTraps([&] {
        numeric::Complex dv;
        for (std::size_t row = 0; row < side.size(); ++row) {
            const numeric::Complex t = numeric::complexMul(adjoint[row], side[row]);
            dv.re += t.re;
            dv.im += t.im;
        }
        numeric::Complex q = numeric::complexDiv(dv, v);
        r.s = {x * q.re, x * q.im};
        r.dbPerPercent = dbPerNeper * r.s.re / 100;
        r.degreesPerPercent = degreesPerRadian * r.s.im / 100;
    });
    return r;
}

// At a deck's s = 0, on its DC limit (circuit/dc_limit.hpp): the values that stand in the
// limit's records as they are; a capacitor's, an inductor's, a line's delay and the like
// change nothing there.
std::optional<std::vector<Sensitivity>> dcSensitivities(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                                        int node) {
    circuit::DcLimit limit;
    std::string reason;
    if (!circuit::dcLimit(c, false, limit, reason)) return std::nullopt;
    const circuit::Circuit& dc = *limit.circuit;
    const int n = dc.variableCount;
    const int output = circuit::variableOfNode(dc, node);
    if (output == circuit::noVariable) return std::nullopt;
    numeric::SystemStorage storage;
    numeric::initSystemStorage(storage);
    struct Release {
        numeric::SystemStorage& s;
        ~Release() { numeric::releaseSystem(s); }
    } release{storage};
    if (!numeric::allocateSystem(storage, n, 1)) shell::runtimeError(platform::codeHeapOverflow);
    const numeric::ComplexFrequency zero{0, 0};
    std::vector<numeric::Complex> values(n), adjoint(n), side(n), weights(n);
    if (!platform::withFpTraps([&] {
            numeric::buildSystem(dc, ota, zero, storage);
            if (!numeric::solveSystem(storage)) return false;
            numeric::refineSolution(dc, ota, zero, nullptr, storage, [](numeric::SystemStorage& st) { return numeric::solveSystem(st); });
            for (int k = 1; k <= n; ++k) values[k - 1] = numeric::solutionValue(storage, k);
            return true;
        }))
        return std::nullopt;
    const numeric::Complex v = values[output - 1];
    if (v.re == 0 && v.im == 0) return std::nullopt;
    weights[output - 1] = {1, 0};
    if (!numeric::solveAdjoint(dc, ota, zero, storage, weights.data(), adjoint.data())) return std::nullopt;
    std::vector<Sensitivity> out;
    for (int e = 1; e <= c.elementCount; ++e) {
        const circuit::ElementRecord& element = c.elements[e];
        for (int p = 1; p <= circuit::entryOf(element.kind).parameterCount; ++p) {
            const int record = limit.recordOf[e];
            if (record != 0 && (element.kind != circuit::Kind::U || p == 1)) {
                numeric::valueSlopeSide(dc, zero, record, p, values.data(), side.data());
                out.push_back(relative(e, p, element.value[p], adjoint, side, v));
            } else {
                out.push_back({e, p, element.value[p], {}, 0, 0});
            }
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<Sensitivity>> sensitivities(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                                      numeric::SystemStorage& storage, numeric::ComplexFrequency s,
                                                      int node) {
    if (s.sigma == 0 && s.omega == 0 && response::limitAtZero(c)) return dcSensitivities(c, ota, node);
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
            out.push_back(relative(e, p, element.value[p], adjoint, side, v));
        }
    }
    return out;
}

void sortByMagnitude(std::vector<Sensitivity>& list) {
    // Ties keep their incoming order, so element order holds only if the list arrives in it.
    std::stable_sort(list.begin(), list.end(), [](const Sensitivity& a, const Sensitivity& b) {
        return std::hypot(a.s.re, a.s.im) > std::hypot(b.s.re, b.s.im);
    });
}

}  // namespace analysis
