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

// The same amplifier with the op amp's input noise (en in series with +, in from each
// input to the ground): en through the noise gain 1 + Rf/Rin, the inverting input's in
// through Rf, the grounded input's nothing.
TEST(Noise, InvertingAmplifierWithOpAmpInputNoise) {
    const Real rin = 2000, rf = 10000, en = 1e-8L, in = 3e-12L, fourKT = 4 * 1.380649e-23L * kelvin(27);
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 2000\nR2 2 3 10000\nO1 0 2 3 en=1e-8 in=3e-12\n");
    NoisePoint p = noiseOf(run, 3, 27, 1000);
    const Real opAmp = en * en * (1 + rf / rin) * (1 + rf / rin) + in * in * rf * rf;
    EXPECT_LE(relative(p.byElement[4], opAmp), 1e-18L);
    EXPECT_LE(relative(p.byElement[2], fourKT * rf * rf / rin), 1e-18L);
    EXPECT_LE(relative(p.output, std::sqrt(fourKT * rf * (1 + rf / rin) + opAmp)), 1e-18L);
    EXPECT_LE(relative(p.gain.re, -rf / rin), 1e-18L);
}

// Around an op amp of gain GB/s behind Rs (kind A), solved here by hand at each frequency:
// node 2 (Rin from the ground, Rf to 3) and node 3 (Rf, and A·(e - v₂) behind Rs), e the
// + input's series noise, i₂ and i₃ currents into the nodes.
TEST(Noise, InvertingAmplifierAroundAFiniteOpAmpWithInputNoise) {
    using C = std::complex<Real>;
    const Real rin = 1000, rf = 10000, rs = 75, gb = 1e7L, en = 1e-8L, in = 1e-12L;
    const Real fourKT = 4 * 1.380649e-23L * kelvin(27);
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 1000\nR2 2 3 10000\nA1 2 0 3 1e7 75 en=1e-8 in=1e-12\n");
    for (Real hertz : {10.0L, 1e4L, 1e6L}) {
        SCOPED_TRACE(hertz);
        const C a = gb / C(0, 2 * pi * hertz);
        const C m00 = 1 / rin + 1 / rf, m01 = -1 / rf, m10 = -1 / rf + a / rs, m11 = 1 / rf + 1 / rs;
        auto v3 = [&](C i2, C i3, C e) {  // Cramer on the two node equations
            const C r0 = i2, r1 = i3 + a * e / rs;
            return (m00 * r1 - m10 * r0) / (m00 * m11 - m01 * m10);
        };
        const Real rinShare = fourKT / rin * std::norm(v3(1, 0, 0));
        const Real rfShare = fourKT / rf * std::norm(v3(1, -1, 0));
        const Real opAmp = fourKT / rs * std::norm(v3(0, 1, 0)) + en * en * std::norm(v3(0, 0, 1)) +
                           in * in * std::norm(v3(1, 0, 0));
        NoisePoint p = noiseOf(run, 3, 27, hertz);
        EXPECT_LE(relative(p.byElement[2], rinShare), 1e-15L);
        EXPECT_LE(relative(p.byElement[3], rfShare), 1e-15L);
        EXPECT_LE(relative(p.byElement[4], opAmp), 1e-15L);
    }
}

// A common-emitter stage (Rb from the grounded source to the base, Rc the collector's load)
// whose transistor has en in series with the base and in from the base to the emitter,
// solved by hand: ib = (v_b - e - hre·v_c)/hie, ic = hfe·ib + hoe·v_c, and v_b/Rb + ib = i_b,
// v_c/Rc + ic = i_c for currents i_b, i_c into the nodes.  And a common-source stage: en
// through Gm, in through Rg.
TEST(Noise, TransistorsCarryTheirGivenInputNoise) {
    using C = std::complex<Real>;
    const Real fourKT = 4 * 1.380649e-23L * kelvin(27);
    {
        const Real rb = 600, rc = 4700, hfe = 150, hie = 2500, hre = 2e-4L, hoe = 2e-5L, en = 2e-9L, in = 3e-12L;
        CircuitRun run("3\nV1 1 0 1\nRB 1 2 600\nRC 3 0 4700\nQ1 3 2 0 150 2500 2e-4 2e-5 en=2e-9 in=3e-12\n");
        // [1/Rb + 1/hie, -hre/hie; hfe/hie, 1/Rc + hoe - hfe·hre/hie]·[v_b, v_c] = [i_b + e/hie, i_c + hfe·e/hie]
        const C m00 = 1 / rb + 1 / hie, m01 = -hre / hie, m10 = hfe / hie, m11 = 1 / rc + hoe - hfe * hre / hie;
        auto vc = [&](C ib, C ic, C e) {
            const C r0 = ib + e / hie, r1 = ic + hfe * e / hie;
            return (m00 * r1 - m10 * r0) / (m00 * m11 - m01 * m10);
        };
        NoisePoint p = noiseOf(run, 3, 27, 1000);
        EXPECT_LE(relative(p.byElement[2], fourKT / rb * std::norm(vc(1, 0, 0))), 1e-16L);
        EXPECT_LE(relative(p.byElement[3], fourKT / rc * std::norm(vc(0, 1, 0))), 1e-16L);
        EXPECT_LE(relative(p.byElement[4], en * en * std::norm(vc(0, 0, 1)) + in * in * std::norm(vc(1, 0, 0))), 1e-16L);
        // Without densities it makes no noise of its own.
        CircuitRun quiet("3\nV1 1 0 1\nRB 1 2 600\nRC 3 0 4700\nQ1 3 2 0 150 2500 2e-4 2e-5\n");
        EXPECT_EQ(noiseOf(quiet, 3, 27, 1000).byElement[4], 0);
    }
    {
        const Real rg = 1e6L, rd = 10000, gm = 5e-3L, gds = 1e-5L, en = 4e-9L, in = 1e-14L;
        CircuitRun run("3\nV1 1 0 1\nRG 1 2 1e6\nRD 3 0 10000\nM1 3 2 0 5e-3 1e-5 en=4e-9 in=1e-14\n");
        const Real ro = 1 / (1 / rd + gds), gain = gm * ro;
        NoisePoint p = noiseOf(run, 3, 27, 1000);
        EXPECT_LE(relative(p.byElement[2], fourKT * rg * gain * gain), 1e-17L);
        EXPECT_LE(relative(p.byElement[3], fourKT / rd * ro * ro), 1e-17L);
        EXPECT_LE(relative(p.byElement[4], (en * en + in * in * rg * rg) * gain * gain), 1e-17L);
    }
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
    // Without an input source there is no input-referred noise to integrate.
    const NoiseSetup alone{1, 0, 0, setup.sources};
    const NoiseIntegral noInput = integratedNoise(*run.circuit, run.ota, run.storage(), alone, logSweep(12, 64), false);
    EXPECT_TRUE(std::isnan(noInput.input));
    EXPECT_LE(relative(noInput.output, band(logSweep(12, 64))), 1e-15L);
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
