#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/central_difference.hpp"
#include "numeric/circuit_fixture.hpp"
#include "numeric/derivative.hpp"
#include "numeric/kind_circuits.hpp"

using namespace numeric;
using numeric::testing::CircuitRun;
using numeric::testing::kindCases;

namespace {

// dV/dx of every node value for value p of element e: relative steps, absolute ones for
// a value 0.
std::vector<Complex> centralDifference(CircuitRun& run, ComplexFrequency s, int e, int p) {
    Real& x = run.element(e).value[p];
    const Real x0 = x, unit = x0 != 0 ? std::fabs(x0) : 1;
    auto d = numeric::testing::centralDifference([&](Real t) {
        x = x0 + t * unit;
        auto v = run.values(s);
        x = x0;
        return v;
    });
    for (Complex& q : d) q = {q.re / unit, q.im / unit};
    return d;
}

}  // namespace

// Every value of every element of the per-kind circuits, at a point off the jω axis and
// at one on it, with the OTA's parasitics on.
TEST(ValueDerivative, EveryValueOfEveryKindAgreesWithCentralDifferences) {
    circuit::OtaParameters ota;
    ota.otaGin = 0.1L, ota.otaGo = 0.2L, ota.otaCin = 0.3L, ota.otaCo = 0.4L;
    for (const auto& k : kindCases) {
        CircuitRun run(k.netlist, ota);
        const auto& c = *run.circuit;
        for (ComplexFrequency s : {ComplexFrequency{0.3L, 1.1L}, ComplexFrequency{0, 0.8L}}) {
            std::vector<Complex> values(c.variableCount), slopes(c.variableCount);
            std::vector<int> moved(c.elementCount + 1, 0);
            ASSERT_TRUE(solveWithSlope(c, run.ota, s, run.storage(), values.data(), slopes.data()));
            for (int e = 1; e <= c.elementCount; ++e)
                for (int p = 1; p <= circuit::entryOf(c.elements[e].kind).parameterCount; ++p) {
                    ASSERT_TRUE(solveValueSlope(c, run.ota, s, run.storage(), values.data(), e, p, slopes.data()));
                    auto want = centralDifference(run, s, e, p);
                    int& moves = moved[e];
                    for (int n = 1; n <= c.extendedNodeCount; ++n) {
                        if (circuit::variableOfNode(c, n) == circuit::noVariable) continue;
                        Complex d = nodeValue(c, slopes.data(), n), v = nodeValue(c, values.data(), n);
                        moves |= std::hypot(double(want[n].re), double(want[n].im)) > 1e-9;
                        // x·dV/dx against the larger of it and V, as a sensitivity is read
                        // (a value 0 is stepped by 1).
                        const Real x = c.elements[e].value[p] != 0 ? std::fabs(c.elements[e].value[p]) : 1;
                        Real scale = std::max({std::hypot(d.re, d.im) * x, std::hypot(v.re, v.im), Real(1e-30L)});
                        Real off = std::hypot(d.re - want[n].re, d.im - want[n].im) * x / scale;
                        EXPECT_LT(off, 1e-11L) << k.kind << ": " << c.elements[e].name << " value " << p << " node " << n
                                               << " at s = " << double(s.sigma) << " + j" << double(s.omega);
                    }
                }
            // The element of the case's kind moves the solution, or its case tests nothing.
            for (int e = 1; e <= c.elementCount; ++e)
                if (c.elements[e].name[0] == k.kind[0]) EXPECT_TRUE(moved[e]) << k.kind;
        }
    }
}
