#include "analysis/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "numeric/circuit_fixture.hpp"
#include "numeric/system_fixture.hpp"

using namespace analysis;
using numeric::testing::CircuitRun;

namespace {

constexpr Real pi = numeric::pi;

Real kelvin(Real celsius) { return celsius + 273.15L; }

NoisePoint noiseOf(CircuitRun& run, int output, Real celsius, Real hertz, int input = 0) {
    NoiseSetup setup{output, 0, input ? input : firstIndependentSource(*run.circuit),
                     noiseSources(*run.circuit, celsius)};
    NoisePoint p;
    if (!noiseAt(*run.circuit, run.ota, run.storage(), setup, {0, 2 * pi * hertz}, p))
        throw std::runtime_error("singular system");
    return p;
}

Real relative(Real got, Real want) { return std::fabs(got - want) / std::fabs(want); }

}  // namespace

// A resistor alone (a current source of no value beside it): √(4kTR), at SPICE's 27 °C and
// at another temperature, at any frequency.
TEST(Noise, ResistorAloneIsFourKTR) {
    CircuitRun run("1\nI1 0 1 0 0\nR1 1 0 4700\n");
    for (Real celsius : {27.0L, -40.0L, 125.0L})
        for (Real hertz : {1.0L, 1e6L}) {
            NoisePoint p = noiseOf(run, 1, celsius, hertz);
            EXPECT_LE(relative(p.output, std::sqrt(4 * 1.380649e-23L * kelvin(celsius) * 4700)), 1e-18L) << celsius;
            EXPECT_LE(relative(p.byElement[2], 4 * 1.380649e-23L * kelvin(celsius) * 4700), 1e-18L);
            EXPECT_EQ(p.byElement[1], 0);  // the source is noiseless
        }
}

// A divider fed by an ideal source: 4kT·(R1 ∥ R2) at the output, each resistor's share
// 4kT/R·(R1 ∥ R2)², the input-referred density the output's over the gain R2/(R1 + R2).
TEST(Noise, DividerSharesAndInputReferred) {
    const Real r1 = 1000, r2 = 3000, fourKT = 4 * 1.380649e-23L * kelvin(27);
    CircuitRun run("2\nV1 1 0 1\nR1 1 2 1000\nR2 2 0 3000\n");
    NoisePoint p = noiseOf(run, 2, 27, 1000);
    const Real parallel = r1 * r2 / (r1 + r2);
    EXPECT_LE(relative(p.output, std::sqrt(fourKT * parallel)), 1e-18L);
    EXPECT_LE(relative(p.byElement[2], fourKT / r1 * parallel * parallel), 1e-18L);
    EXPECT_LE(relative(p.byElement[3], fourKT / r2 * parallel * parallel), 1e-18L);
    EXPECT_LE(relative(p.gain.re, r2 / (r1 + r2)), 1e-18L);
    EXPECT_LE(relative(p.input, std::sqrt(fourKT * parallel) * (r1 + r2) / r2), 1e-18L);
}

// An inverting amplifier around an ideal op amp: Rf's noise reaches the output whole
// (4kT·Rf), Rin's through the gain (4kT·Rf²/Rin); the gain is -Rf/Rin.
TEST(Noise, InvertingAmplifierAroundAnIdealOpAmp) {
    const Real rin = 2000, rf = 10000, fourKT = 4 * 1.380649e-23L * kelvin(50);
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 2000\nR2 2 3 10000\nO1 2 0 3\n");
    NoisePoint p = noiseOf(run, 3, 50, 10);
    EXPECT_LE(relative(p.byElement[2], fourKT * rf * rf / rin), 1e-18L);
    EXPECT_LE(relative(p.byElement[3], fourKT * rf), 1e-18L);
    EXPECT_LE(relative(p.output, std::sqrt(fourKT * rf * (1 + rf / rin))), 1e-18L);
    EXPECT_LE(relative(p.gain.re, -rf / rin), 1e-18L);
    EXPECT_EQ(p.gain.im, 0);
}

// The source resistances are resistors: Z's Rs, and A's Rs from its output to the ground.
// An RC low-pass of Z's Rs and C: S(f) = 4kTR/(1 + (2πfRC)²) at every point, and its
// integral over the sweep (2kT/πC)·(atan(f₂/fc) - atan(f₁/fc)), which tends to kT/C.
TEST(Noise, LowPassDensityAndIntegralKTOverC) {
    const Real r = 1000, cap = 1e-9L, kT = 1.380649e-23L * kelvin(27);
    CircuitRun run("1\nZ1 0 1 1000 1\nC1 1 0 1e-9\n");
    const Real corner = 1 / (2 * pi * r * cap);
    const NoiseSetup setup{1, 0, 1, noiseSources(*run.circuit, 27)};
    auto logSweep = [&](Real decades, int segments) {
        std::vector<Real> hertz;
        for (int i = 0; i <= segments; ++i) hertz.push_back(corner * std::pow(10.0L, decades * (Real(i) / segments - 0.5L)));
        return hertz;
    };
    auto band = [&](const std::vector<Real>& hertz) {
        return 2 * kT / (pi * cap) * (std::atan(hertz.back() / corner) - std::atan(hertz.front() / corner));
    };
    for (Real f : logSweep(12, 64)) {
        NoisePoint p = noiseOf(run, 1, 27, f);
        const Real x = f / corner;
        EXPECT_LE(relative(p.output * p.output, 4 * kT * r / (1 + x * x)), 1e-17L) << f;
    }
    // The corner's bend between the points is integrated as the circuit has it: at the
    // sweep's 640 points over 12 decades as at one point a decade (steps then halved).
    for (int segments : {640, 12}) {
        const std::vector<Real> hertz = logSweep(12, segments);
        const NoiseIntegral n = integratedNoise(*run.circuit, run.ota, run.storage(), setup, hertz, false);
        EXPECT_LE(relative(n.output, band(hertz)), 1e-15L) << segments;
        EXPECT_LE(relative(n.byElement[1], n.output), 1e-18L);  // Z's Rs is the only noisy element
        EXPECT_EQ(n.singularNodes + n.unsettledSteps, 0);
    }
    // Over 20 decades the band is kT/C within 1.3e-10.
    const NoiseIntegral wide = integratedNoise(*run.circuit, run.ota, run.storage(), setup, logSweep(20, 640), false);
    EXPECT_LE(relative(wide.output, kT / cap), 1e-9L);
    // On a linear axis, from 0 to 10 fc.
    std::vector<Real> linear;
    for (int i = 0; i <= 64; ++i) linear.push_back(10 * corner * i / 64);
    const NoiseIntegral flat = integratedNoise(*run.circuit, run.ota, run.storage(), setup, linear, true);
    EXPECT_LE(relative(flat.output, band(linear)), 1e-15L);
}

// A series RLC across whose C the noise is taken: whatever R, L and the resonance's sharpness,
// the noise over all frequencies is kT/C (equipartition).  Q = 10: the peak, 0.04 decades
// wide, falls between points 0.03 decades apart; the band of 20 decades leaves out 4RC·f₁.
TEST(Noise, SeriesResonanceIntegratesToKTOverC) {
    const Real cap = 1e-6L, kT = 1.380649e-23L * kelvin(27);
    CircuitRun run("2\nZ1 0 1 1 0\nL1 1 2 1e-3\nC1 2 0 1e-6\n");
    const NoiseSetup setup{2, 0, 1, noiseSources(*run.circuit, 27)};
    const Real f0 = 1 / (2 * pi * std::sqrt(1e-3L * cap));
    std::vector<Real> hertz;
    for (int i = 0; i <= 640; ++i) hertz.push_back(f0 * std::pow(10.0L, 20 * (i / 640.0L - 0.5L)));
    const NoiseIntegral n = integratedNoise(*run.circuit, run.ota, run.storage(), setup, hertz, false);
    EXPECT_LE(relative(n.output, kT / cap), 1e-9L);
    // Referred to Z's voltage: ∫ 4kTR df, the gain's resonance divided out.
    EXPECT_LE(relative(n.input, 4 * kT * (hertz.back() - hertz.front())), 1e-15L);
}

TEST(Noise, OpAmpOutputResistanceIsNoisy) {
    // A follower: node 2's equation (1/Rs)·v + (GB/(s·Rs))·(v - v1) = i gives a transfer
    // v/i = Rs/(1 + GB/s) for Rs's noise current.
    CircuitRun run("2\nV1 1 0 1\nA1 2 1 2 1e6 100\n");
    const Real f = 1000, w = 2 * pi * f, fourKT = 4 * 1.380649e-23L * kelvin(27);
    NoisePoint p = noiseOf(run, 2, 27, f);
    const Real gbOverW = 1e6L / w;  // GB/s = -j·GB/ω
    const Real want = fourKT / 100 * 100 * 100 / (1 + gbOverW * gbOverW);
    EXPECT_LE(relative(p.byElement[2], want), 1e-17L);
}

// The sweep shared among threads is the sweep on one, to the bit, whatever its engine;
// a singular point is NaN, the others unharmed.
TEST(Noise, SweepIsTheSameOnAnyNumberOfThreads) {
    std::string netlist = "60\nZ1 0 1 50 1\n";
    for (int k = 1; k < 60; ++k)
        netlist += "R" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 100\nC" +
                   std::to_string(k) + " " + std::to_string(k + 1) + " 0 1e-6\n";
    netlist += "R99 60 0 1000\n";
    CircuitRun run(netlist);
    const NoiseSetup setup{60, 0, 1, noiseSources(*run.circuit, 27)};
    std::vector<Real> omegas;
    for (int i = 0; i <= 200; ++i) omegas.push_back(10 * std::pow(10.0L, i / 40.0L));
    const NoiseSweep one = noiseSweep(*run.circuit, run.ota, run.storage(), setup, omegas, 1);
    const NoiseSweep many = noiseSweep(*run.circuit, run.ota, run.storage(), setup, omegas, 8);
    ASSERT_EQ(one.output.size(), omegas.size());
    EXPECT_EQ(one.singularPoints, 0);
    for (std::size_t k = 0; k < omegas.size(); ++k) {
        EXPECT_TRUE(numeric::testing::sameBits(one.output[k], many.output[k])) << k;
        EXPECT_TRUE(numeric::testing::sameBits(one.input[k], many.input[k])) << k;
        for (std::size_t e = 1; e < one.byElement[k].size(); ++e)
            ASSERT_TRUE(numeric::testing::sameBits(one.byElement[k][e], many.byElement[k][e])) << k << " " << e;
    }
    // By the classic elimination each point is the point solved alone; the engine the
    // sweep chose agrees with it to rounding.
    NoiseSetup classic = setup;
    classic.solver = numeric::SolverChoice::classic;
    const NoiseSweep plain = noiseSweep(*run.circuit, run.ota, run.storage(), classic, omegas, 3);
    NoisePoint p;
    ASSERT_TRUE(noiseAt(*run.circuit, run.ota, run.storage(), setup, {0, omegas[77]}, p));
    EXPECT_TRUE(numeric::testing::sameBits(p.output * p.output, plain.output[77]));
    for (std::size_t k = 0; k < omegas.size(); ++k) EXPECT_LE(relative(one.output[k], plain.output[k]), 1e-15L) << k;

    // An LC tank at its own frequency: the system is singular there alone.
    CircuitRun lossless("1\nI1 0 1 1 0\nL1 1 0 1\nC1 1 0 1\n");
    const NoiseSweep t = noiseSweep(*lossless.circuit, lossless.ota, lossless.storage(),
                                    {1, 0, 1, noiseSources(*lossless.circuit, 27)}, std::vector<Real>{0.5L, 1, 2}, 1);
    EXPECT_EQ(t.singularPoints, 1);
    EXPECT_TRUE(std::isnan(t.output[1]) && std::isnan(t.input[1]));
    EXPECT_EQ(t.output[0], 0);  // noiseless, and solved
    EXPECT_TRUE(std::isfinite(t.input[2]));
}

// Nyquist's theorem for the RC line: fed through Rs at port a, the open port c has the
// noise of the impedance it shows, 4kT·Re Z, Z = 1/(Y22 - Y12²/(Y11 + 1/Rs)) with the
// line's Y11 = Y22 = (γ/R)·coth γ and Y12 = -γ/(R·sinh γ), γ = √(jωRC), worked out here
// in std::complex.  Both its ports' noise and their correlation count.
TEST(Noise, RcLineNoiseIsFourKTReZ) {
    using C = std::complex<long double>;
    const Real rs = 300, r = 1000, cap = 1e-6L, fourKT = 4 * 1.380649e-23L * kelvin(27);
    CircuitRun run("2\nZ1 0 1 300 1\nU1 1 0 2 1000 1e-6\n");
    for (Real w : {10.0L, 1000.0L, 3e4L, 1e6L}) {
        const C gamma = std::sqrt(C(0, w * r * cap));
        const C y11 = gamma / (r * std::tanh(gamma)), y12 = -gamma / (r * std::sinh(gamma));
        const C z = Real(1) / (y11 - y12 * y12 / (y11 + Real(1) / rs));
        NoisePoint p = noiseOf(run, 2, 27, w / (2 * pi));
        EXPECT_LE(relative(p.output * p.output, fourKT * z.real()), 1e-15L) << w;
        EXPECT_GT(p.byElement[2], 0);
    }
}
