#include "analysis/sensitivity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "numeric/circuit_fixture.hpp"
#include "numeric/derivative.hpp"

using namespace analysis;
using numeric::testing::CircuitRun;

namespace {

using C = std::complex<Real>;
C toC(numeric::Complex z) { return {z.re, z.im}; }

std::vector<Sensitivity> of(CircuitRun& run, numeric::ComplexFrequency s, int node) {
    auto r = sensitivities(*run.circuit, run.ota, run.storage(), s, node);
    if (!r) throw std::runtime_error("no sensitivities");
    return *r;
}

char kindLetter(const CircuitRun& run, const Sensitivity& x) { return run.circuit->elements[x.element].name[0]; }

}  // namespace

TEST(Sensitivity, FirstOrderLowPassAgainstItsFormula) {
    // V2 = Vr / (1 + sRC): S_R = S_C = -sRC / (1 + sRC), S_Vr = 1, S_Vi = 0 (its value is 0).
    const Real r = 1000, cap = 1e-6L;
    CircuitRun run("2\nV1 1 0 2\nR1 1 2 1000\nC1 2 0 1e-6\n");
    for (numeric::ComplexFrequency s : {numeric::ComplexFrequency{0, 1000}, numeric::ComplexFrequency{-200, 3000}}) {
        auto list = of(run, s, 2);
        ASSERT_EQ(list.size(), 4u);
        const C src(s.sigma * r * cap, s.omega * r * cap), want = -src / (Real(1) + src);
        for (const Sensitivity& x : list) {
            C got = toC(x.s);
            switch (kindLetter(run, x)) {
                case 'R':
                case 'C': EXPECT_LT(std::abs(got - want), 1e-17L) << kindLetter(run, x); break;
                default: EXPECT_LT(std::abs(got - C(x.parameter == 1 ? 1 : 0, 0)), 1e-17L) << x.parameter; break;
            }
            EXPECT_EQ(x.dbPerPercent, 20 / std::log(10.0L) * x.s.re / 100);
            EXPECT_EQ(x.degreesPerPercent, 180 / numeric::pi * x.s.im / 100);
        }
    }
    // At the corner one per cent more R takes 0.0434 dB off the gain and 0.286 degrees off the phase.
    auto corner = of(run, {0, 1000}, 2);
    ASSERT_EQ(kindLetter(run, corner[2]), 'R');
    EXPECT_NEAR(double(corner[2].dbPerPercent), -20 / std::log(10.0) / 200, 1e-15);
    EXPECT_NEAR(double(corner[2].degreesPerPercent), -180 / M_PI / 200, 1e-15);
}

// A doubly terminated ladder fed by a voltage source, with inductors, capacitors and
// resistors: scaling every impedance by k leaves the voltages as they are, and scaling
// every L and C by k is the same as scaling s by k.
TEST(Sensitivity, ImpedanceAndFrequencyScalingIdentities) {
    CircuitRun run("4\nV1 1 0 1 0.3\nR1 1 2 1.2\nC1 2 0 0.618\nL2 2 3 1.618\nC3 3 0 2\nL4 3 4 1.618\nC5 4 0 0.618\nRL 4 0 0.9\n");
    for (numeric::ComplexFrequency s : {numeric::ComplexFrequency{0, 0.7L}, numeric::ComplexFrequency{0, 1.3L},
                                        numeric::ComplexFrequency{-0.1L, 2.2L}}) {
        for (int node : {2, 3, 4}) {
            auto list = of(run, s, node);
            C impedance = 0, frequency = 0, magnitude = 0;
            for (const Sensitivity& x : list) {
                C v = toC(x.s);
                magnitude += std::abs(v);
                switch (kindLetter(run, x)) {
                    case 'R': impedance += v; break;
                    case 'L': impedance += v, frequency += v; break;
                    case 'C': impedance -= v, frequency += v; break;
                    default: break;
                }
            }
            EXPECT_LT(std::abs(impedance), 1e-12L * std::abs(magnitude)) << node;
            auto slope = numeric::solveNodeWithSlope(*run.circuit, run.ota, s, run.storage(), node);
            ASSERT_TRUE(slope);
            const C want = C(s.sigma, s.omega) * toC(slope->slope) / toC(slope->value);
            EXPECT_LT(std::abs(frequency - want), 1e-12L * std::abs(want)) << node;
        }
    }
}

TEST(Sensitivity, LargestFirstAndNothingWhereTheVoltageIsZero) {
    CircuitRun run("2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n");
    auto list = of(run, {0, 10}, 2);  // far below the corner: V1 matters, R1 and C1 barely
    sortByMagnitude(list);
    EXPECT_EQ(kindLetter(run, list[0]), 'V');
    for (std::size_t k = 1; k < list.size(); ++k)
        EXPECT_GE(std::hypot(list[k - 1].s.re, list[k - 1].s.im), std::hypot(list[k].s.re, list[k].s.im));
    CircuitRun dead("2\nV1 1 0 0\nR1 1 2 1000\nC1 2 0 1e-6\n");
    EXPECT_FALSE(sensitivities(*dead.circuit, dead.ota, dead.storage(), {0, 10}, 2).has_value());
}
