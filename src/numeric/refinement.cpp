#include "numeric/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/engine.hpp"
#include "numeric/solver.hpp"
#include "platform/program_end.hpp"

namespace numeric {

namespace {

constexpr Real eps = std::numeric_limits<Real>::epsilon();
// A row's residual is about the share of its terms by which the solution is off: above
// the tolerance a second solve says by how much; below it nothing is solved again.
constexpr Real residualShare = refinementTolerance;
constexpr int mostSteps = 3;

Real magnitude(Complex z) { return std::fabs(z.re) + std::fabs(z.im); }

struct Buffers {
    std::vector<Complex> x, r, d;
    std::vector<Real> size;
};

}  // namespace

namespace {

// The refinement of the solution in b.x (b.x[k] for k = 1..n) in place, each correction
// of a residual r (r[1..n]) solved by correct into d (d[1..n]).  True when the residual
// asked for a second solve.
template <class Correct>
bool refine(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s, const Complex* rhs,
            Buffers& b, Correct&& correct, RefinementReport* report, bool transposed) {
    const int n = c.variableCount;
    b.r.resize(n + 1);
    b.size.resize(n + 1);
    // The residual of x; false where it faulted or is not worth a second solve.
    auto residualWorthIt = [&] {
        if (platform::faultsQuietly([&] { elementResidual(c, ota, s, rhs, b.x.data(), b.r.data(), b.size.data(), transposed); }))
            return false;
        for (int row = 1; row <= n; ++row)
            if (!(magnitude(b.r[row]) <= residualShare * b.size[row])) return std::isfinite(magnitude(b.r[row]));
        return false;
    };
    auto largest = [&](const std::vector<Complex>& v) {
        Real m = 0;
        for (int k = 1; k <= n; ++k) m = std::max(m, magnitude(v[k]));
        return m;
    };
    bool checked = false;
    for (int step = 0; step < mostSteps && residualWorthIt(); ++step) {
        checked = true;
        if (report) report->checked = true;
        b.d.assign(n + 1, Complex{});
        if (!correct(b.r.data(), b.d.data())) break;  // no pivot now: the classic solution stands
        const Real size = largest(b.x), move = largest(b.d);
        // The first correction decides; the next ones go on to the rounding.
        if (!std::isfinite(move) || !(move > (step == 0 ? refinementTolerance : 16 * eps) * size)) break;
        for (int k = 1; k <= n; ++k) b.x[k] = {b.x[k].re + b.d[k].re, b.x[k].im + b.d[k].im};
        if (report) ++report->steps;
    }
    return checked;
}

}  // namespace

void refineSolution(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                    const Complex* rhs, SystemStorage& storage, bool (*solveAgain)(SystemStorage&),
                    RefinementReport* report, bool transposed) {
    const int n = c.variableCount;
    if (n == 0) return;
    thread_local Buffers b;
    b.x.assign(n + 1, Complex{});
    for (int k = 1; k <= n; ++k) b.x[k] = solutionValue(storage, k);
    auto correct = [&](const Complex* r, Complex* d) {
        if (transposed)
            buildTransposedSystem(c, ota, s, r + 1, storage);
        else
            buildSystem(c, ota, s, r + 1, storage);
        if (!solveAgain(storage)) return false;
        for (int k = 1; k <= n; ++k) d[k] = solutionValue(storage, k);
        return true;
    };
    // After a second solve the column holds its correction: the solution goes back.
    if (refine(c, ota, s, rhs, b, correct, report, transposed))
        for (int k = 1; k <= n; ++k) setEntry(storage, k, storage.lastRow + 1, b.x[k]);
}

void refineAdjointFromFactors(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                              const Complex* d, SystemStorage& storage, Complex* y, RefinementReport* report) {
    const int n = c.variableCount;
    if (n == 0) return;
    thread_local Buffers b;
    b.x.assign(n + 1, Complex{});
    for (int k = 1; k <= n; ++k) b.x[k] = y[k - 1];
    // Aᵀ·δ = r from the same factors: r by A's columns, δ by its rows, as d and y.
    auto correct = [&](const Complex* r, Complex* delta) { return solveBuiltTransposed(storage, r + 1, delta + 1); };
    if (refine(c, ota, s, d, b, correct, report, true))
        for (int k = 1; k <= n; ++k) y[k - 1] = b.x[k];
}

}  // namespace numeric
