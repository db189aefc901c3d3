#include "graph/measured_output.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "graph_rig.hpp"
#include "numeric/complex.hpp"

using namespace graphtest;

namespace {

// The doubly terminated fifth-order Butterworth ladder with its element values to the
// last digit, so that |V3|^2 = 0.25 / (1 + w^10) holds to the arithmetic's precision.
constexpr std::string_view exactButterworth5 =
    "3\nZ1 0 1 1\nC1 1 0 0.618033988749894848205\nL2 1 2 1.61803398874989484820\nC3 2 0 2\n"
    "L4 2 3 1.61803398874989484820\nC5 3 0 0.618033988749894848205\nRL 3 0 1\n";

// Multiple-feedback band-pass around an ideal op amp (1 in, 2 the middle node, 3 the
// virtual ground, 4 out): -(s / (R1 C)) / (s^2 + 2 s / (R2 C) + 1 / (R1 R2 C^2)),
// w0 = 1 / (C sqrt(R1 R2)) = 25000 rad/s and Q = sqrt(R2 / R1) / 2 = 2.
constexpr std::string_view bandPass =
    "4\nV1 1 0 1\nR1 1 2 1000\nC1 2 3 1e-8\nC2 2 4 1e-8\nR2 3 4 16000\nO1 3 0 4\n";

// Unity-gain Sallen-Key low-pass (1 in, 2 and 3 the RC nodes, 4 out, the op amp a
// follower): w0 = 1 / (R sqrt(C1 C2)) = 25000 rad/s, Q = sqrt(C1 / C2) / 2 = 2.
constexpr std::string_view sallenKey =
    "4\nV1 1 0 1\nR1 1 2 1000\nR2 2 3 1000\nC1 2 4 1.6e-7\nC2 3 0 1e-8\nO1 4 3 4\n";

// An op amp of gain GB/s, driven open loop, its output resistance and a capacitor a pole
// at p = 1 / (Rs C) = 3e6 rad/s: T(s) = (GB / s) / (1 + s / p).
constexpr Real gainBandwidth = 6.28e6L, outputPole = 3e6L;
constexpr std::string_view opAmpWithPole = "2\nV1 1 0 1\nA1 0 1 2 6.28e6 75\nC1 2 0 4.44444444444444444444e-9\n";

struct Measured {
    std::unique_ptr<Rig> rig = makeRig();
    analysis::Measurements m;

    Measured(std::string_view netlist, int node, int segments, Real from, Real to, Real level, bool hertz = false) {
        rig->load(netlist, node, segments);
        rig->settings.startFrequency = from;
        rig->settings.endFrequency = to;
        rig->settings.frequencyInHertz = hertz;
        m = graph::measureOutput(rig->ws, level);
    }
};

void expectRelative(std::optional<Real> got, Real want, Real tolerance = 1e-12L) {
    ASSERT_TRUE(got.has_value());
    EXPECT_LE(std::fabs(*got - want), tolerance * std::fabs(want)) << "got " << double(*got) << " want " << double(want);
}

}  // namespace

TEST(MeasuredOutput, ButterworthLadderUpperEdge) {
    for (int segments : {64, 640})
        for (Real level : {3.0L, 10.0L}) {
            SCOPED_TRACE(testing::Message() << segments << " segments, L = " << double(level));
            Measured r(exactButterworth5, 3, segments, 1e-3L, 10, level);
            expectRelative(r.m.upperEdge, std::pow(std::pow(10.0L, level / 10) - 1, 0.1L));
            expectRelative(r.m.peakGainDb, 20 * std::log10(0.5L), 1e-15L);
        }
}

TEST(MeasuredOutput, AnEdgeBeyondTheRangeIsAbsent) {
    Measured r(exactButterworth5, 3, 320, 1e-3L, 0.9L, 3);
    EXPECT_TRUE(r.m.peakGainDb.has_value());
    EXPECT_FALSE(r.m.upperEdge.has_value());
    EXPECT_FALSE(r.m.bandwidth.has_value());
}

TEST(MeasuredOutput, BandPassCentreAndQAtHalfPower) {
    const Real halfPower = 10 * std::log10(2.0L);
    for (int segments : {64, 640}) {
        Measured r(bandPass, 4, segments, 2500, 250000, halfPower);
        expectRelative(r.m.centreFrequency, 25000);
        expectRelative(r.m.q, 2);
        expectRelative(r.m.peakFrequency, 25000);
        expectRelative(r.m.peakGainDb, 20 * std::log10(8.0L));  // Q / (w0 R1 C)
    }
}

TEST(MeasuredOutput, SallenKeyPeak) {
    const Real w0 = 25000, q = 2;
    for (int segments : {64, 640}) {
        Measured r(sallenKey, 4, segments, 2500, 250000, 3);
        expectRelative(r.m.peakFrequency, w0 * std::sqrt(1 - 1 / (2 * q * q)));
        expectRelative(r.m.peakGainDb, 20 * std::log10(q / std::sqrt(1 - 1 / (4 * q * q))));
    }
}

TEST(MeasuredOutput, UnityGainAndPhaseMarginOfAnOpAmpWithAPole) {
    const Real gb = gainBandwidth, p = outputPole;
    const Real wu = p * std::sqrt((std::sqrt(1 + 4 * gb * gb / (p * p)) - 1) / 2);
    for (bool hertz : {false, true}) {
        const Real unit = hertz ? numeric::twoPi : 1;
        Measured r(opAmpWithPole, 2, 320, 1e4L / unit, 1e8L / unit, 3, hertz);
        expectRelative(r.m.unityGainFrequency, wu / unit);
        expectRelative(r.m.phaseMarginDegrees, 90 - std::atan(wu / p) * 180 / numeric::pi);
        EXPECT_FALSE(r.m.gainMarginDb.has_value());
    }
}
