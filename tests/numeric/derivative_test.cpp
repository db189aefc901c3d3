#include "numeric/derivative.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numeric/circuit_fixture.hpp"

using namespace numeric;
using numeric::testing::CircuitRun;
using numeric::testing::sameBits;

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

// The derivative of every node value along a direction dir of the s plane (1 or j), by
// central differences of the values themselves, with one Richardson step: the error of
// (4·D(h/2) - D(h))/3 goes as h⁴, so h = 1e-4 leaves about 1e-15 of the value.
std::vector<Complex> centralDifference(CircuitRun& run, ComplexFrequency s, Complex dir) {
    auto at = [&](Real h) {
        auto plus = run.values({s.sigma + h * dir.re, s.omega + h * dir.im});
        auto minus = run.values({s.sigma - h * dir.re, s.omega - h * dir.im});
        std::vector<Complex> d(plus.size());
        for (std::size_t n = 0; n < d.size(); ++n) {
            // (V(s + h·dir) - V(s - h·dir)) / (2h·dir), dir being 1 or j
            Complex q{(plus[n].re - minus[n].re) / (2 * h), (plus[n].im - minus[n].im) / (2 * h)};
            d[n] = dir.im != 0 ? Complex{q.im, -q.re} : q;
        }
        return d;
    };
    const Real h = 1e-4L;
    auto coarse = at(h), fine = at(h / 2);
    for (std::size_t n = 0; n < fine.size(); ++n)
        fine[n] = {(4 * fine[n].re - coarse[n].re) / 3, (4 * fine[n].im - coarse[n].im) / 3};
    return fine;
}

struct KindCase {
    const char* kind;
    const char* netlist;
};

// One small circuit per kind, each with its element where the derivative meets it: the
// kinds whose stamp does not depend on s sit beside a capacitor, so the solution moves.
const KindCase kindCases[] = {
    {"R", "2\nZ1 0 1 1 1\nR1 1 2 2\nC1 2 0 0.5\nR2 2 0 3\n"},
    {"C", "2\nZ1 0 1 1 1\nC1 1 2 0.7\nC2 2 0 0.5\nR2 2 0 3\n"},
    {"L", "2\nZ1 0 1 1 1\nL1 1 2 0.7\nC1 2 0 0.5\nR2 2 0 3\n"},
    {"I", "1\nI1 0 1 1 0.5\nR1 1 0 2\nC1 1 0 0.3\n"},
    {"Z", "2\nZ1 0 1 1.5 1 -0.4\nC1 1 2 0.7\nR2 2 0 3\n"},
    {"A", "3\nZ1 0 1 1 1\nR1 1 2 1\nR2 2 3 2\nA1 2 0 3 10 0.5\n"},
    {"O", "3\nZ1 0 1 1 1\nR1 1 2 1\nC1 2 3 0.5\nO1 2 0 3\nR3 3 0 1\n"},
    {"Y", "2\nZ1 0 1 1 1\nY1 1 0 2 0 1.5\nC1 2 0 0.4\nR1 1 0 3\n"},
    {"G", "2\nZ1 0 1 1 1\nG1 0 2 1 0 0.8 2 5\nR2 2 0 1\nC2 2 0 0.3\n"},
    {"N", "2\nZ1 0 1 1 1\nN1 1 0 2 0 1 2 0.8\nR2 2 0 1\n"},
    {"Q", "2\nZ1 0 1 100 1\nQ1 2 1 0 50 1000 1e-4 1e-5\nR2 2 0 1000\nC2 2 0 1e-3\n"},
    {"M", "2\nZ1 0 1 1 1\nM1 2 1 0 0.01 0.001\nR2 2 0 1000\nC2 2 0 0.001\n"},
    {"U", "2\nZ1 0 1 1 1\nU1 1 0 2 2 0.7\nR2 2 0 1\n"},
    {"T", "2\nZ1 0 1 1 1\nT1 1 0 2 0.8 1.3\nR2 2 0 2\n"},
    {"X", "2\nZ1 0 1 1 1\nX1 1 2 0.6\nC1 2 0 0.5\nR2 2 0 1\n"},
    {"V", "2\nV1 1 0 1 0.2\nR1 1 2 1\nC1 2 0 0.5\n"},
    {"E", "3\nZ1 0 1 1 1\nC1 1 0 0.5\nE1 2 0 1 0 3\nR2 2 3 1\nC3 3 0 0.2\n"},
    {"F", "3\nZ1 0 1 1 1\nF1 0 2 1 3 2\nC1 3 0 0.5\nR2 2 0 1\n"},
    {"H", "3\nZ1 0 1 1 1\nH1 2 0 1 3 2\nC1 3 0 0.5\nR2 2 0 1\n"},
};

}  // namespace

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
            auto alongReal = centralDifference(run, s, {1, 0});
            auto alongImaginary = centralDifference(run, s, {0, 1});
            bool moves = false;
            for (int n = 1; n <= run.circuit->extendedNodeCount; ++n) {
                if (run.circuit->columnMap[n] == 0) continue;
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
