#include "numeric/derivative.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numeric/central_difference.hpp"
#include "numeric/circuit_fixture.hpp"
#include "numeric/kind_circuits.hpp"

using namespace numeric;
using numeric::testing::CircuitRun;
using numeric::testing::sameBits;
using numeric::testing::KindCase;
using numeric::testing::kindCases;

namespace {

struct Solved {
    std::vector<Complex> values, slopes;  // by node index 0..extendedNodeCount
};

Solved solveBoth(CircuitRun& run, ComplexFrequency s) {
    const auto& c = *run.circuit;
    std::vector<Complex> values(c.variableCount), slopes(c.variableCount);
    if (!solveWithSlope(c, run.ota, s, run.storage(), values.data(), slopes.data()))
        throw std::runtime_error("singular system");
    Solved out;
    for (int n = 0; n <= c.extendedNodeCount; ++n) {
        out.values.push_back(nodeValue(c, values.data(), n));
        out.slopes.push_back(nodeValue(c, slopes.data(), n));
    }
    return out;
}

// dV/ds along a direction dir of the s plane, 1 or j: d/dt V(s + t·dir), divided by dir.
std::vector<Complex> alongDirection(CircuitRun& run, ComplexFrequency s, Complex dir) {
    auto d = numeric::testing::centralDifference(
        [&](Real t) { return run.values({s.sigma + t * dir.re, s.omega + t * dir.im}); });
    if (dir.im != 0)
        for (Complex& q : d) q = {q.im, -q.re};
    return d;
}

}  // namespace

// The per-kind circuits are one per kind of the catalogue, in its order: a kind added
// there has no derivative test until it has its circuit here.
TEST(Derivative, TheKindCircuitsCoverTheCatalogue) {
    ASSERT_EQ(std::size(kindCases), std::size(circuit::catalogue));
    for (std::size_t k = 0; k < std::size(kindCases); ++k)
        EXPECT_EQ(kindCases[k].kind[0], circuit::catalogue[k].letter) << circuit::catalogue[k].description;
}

// Every kind's stamp derivative against central differences in 80 bits, along both axes
// of the s plane (the solution is analytic in s, so both give dV/ds), at a point off the
// jω axis and at one on it; the OTA's parasitics are on, so command O's values count.
TEST(Derivative, EveryKindAgreesWithCentralDifferences) {
    circuit::OtaParameters ota;
    ota.otaGin = 0.1L, ota.otaGo = 0.2L, ota.otaCin = 0.3L, ota.otaCo = 0.4L;
    for (const KindCase& k : kindCases) {
        CircuitRun run(k.netlist, ota);
        for (ComplexFrequency s : {ComplexFrequency{0.3L, 1.1L}, ComplexFrequency{0, 0.8L}}) {
            Solved got = solveBoth(run, s);
            auto alongReal = alongDirection(run, s, {1, 0});
            auto alongImaginary = alongDirection(run, s, {0, 1});
            bool moves = false;
            for (int n = 1; n <= run.circuit->extendedNodeCount; ++n) {
                if (circuit::variableOfNode(*run.circuit, n) == circuit::noVariable) continue;
                Complex d = got.slopes[n];
                moves |= d.re != 0 || d.im != 0;
                // Relative to the larger of the derivative and the value: the differences
                // lose digits in proportion to the value.
                Complex v = got.values[n];
                Real scale = std::max(sqrtl(d.re * d.re + d.im * d.im), sqrtl(v.re * v.re + v.im * v.im));
                auto off = [&](Complex want) {
                    Real dr = d.re - want.re, di = d.im - want.im;
                    return sqrtl(dr * dr + di * di) / scale;
                };
                EXPECT_LT(off(alongReal[n]), 1e-11L) << k.kind << " node " << n << " at s = " << double(s.sigma)
                                                      << " + j" << double(s.omega);
                EXPECT_LT(off(alongImaginary[n]), 1e-11L) << k.kind << " node " << n;
            }
            EXPECT_TRUE(moves) << k.kind << ": the fixture must make the solution depend on s";
        }
    }
}

// The values come from the classic build and solve, to the bit, and a slope solve in
// between leaves the next classic solve of the same storage as it was: the shape the
// solver follows from one solve to the next is shared by both right-hand sides.
TEST(Derivative, ValuesAreTheClassicSolveToTheBit) {
    std::string ladder = "9\nZ1 0 1 1 1\n";
    for (int k = 1; k <= 9; ++k) {
        ladder += "C" + std::to_string(k) + " " + std::to_string(k) + " 0 " + std::to_string(0.3 + 0.1 * k) + "\n";
        if (k < 9) ladder += "L" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 1.3\n";
    }
    ladder += "RL 9 0 1\n";
    CircuitRun run(ladder);
    const ComplexFrequency points[] = {{0, 0.5L}, {0, 0.9L}, {0.1L, 1.7L}, {0, 0.5L}};
    std::vector<std::vector<Complex>> classic;
    for (ComplexFrequency s : points) classic.push_back(run.values(s));
    for (int round = 0; round < 2; ++round)
        for (std::size_t p = 0; p < std::size(points); ++p) {
            Solved both = solveBoth(run, points[p]);
            auto again = run.values(points[p]);
            for (int n = 0; n <= run.circuit->extendedNodeCount; ++n) {
                EXPECT_TRUE(sameBits(both.values[n].re, classic[p][n].re) && sameBits(both.values[n].im, classic[p][n].im))
                    << "point " << p << " node " << n;
                EXPECT_TRUE(sameBits(again[n].re, classic[p][n].re) && sameBits(again[n].im, classic[p][n].im))
                    << "point " << p << " node " << n;
            }
        }
}
