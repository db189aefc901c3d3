#include "numeric/stamps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "circuit/node_merging.hpp"
#include "numeric/circuit_fixture.hpp"

using namespace numeric;
using numeric::testing::CircuitRun;
using numeric::testing::OwnedSystem;
using numeric::testing::relativeError;
using numeric::testing::sameBits;
using Cx = std::complex<long double>;

namespace {

Complex toComplex(Cx z) { return {z.real(), z.imag()}; }

// A circuit of three nodes with identity maps, for the primitive stamps.
struct Bare {
    circuit::Circuit c;
    OwnedSystem sys{3, 1};
    Bare() {
        c.nodeCount = c.extendedNodeCount = c.variableCount = 3;
        circuit::resetMaps(c);
        fill(-0.0L);
    }
    void fill(Real v) {
        for (int i = 0; i <= 3; ++i)
            for (int k = 0; k <= 4; ++k) sys.set(i, k, {v, v});
    }
    StampTarget target() { return {sys.s, c}; }
};

struct Entry {
    int row, column;
    Real re, im;  // what the entry must hold; every other entry keeps its -0
};

::testing::AssertionResult holdsOnly(Bare& b, std::initializer_list<Entry> entries) {
    for (int i = 0; i <= 3; ++i)
        for (int k = 0; k <= 4; ++k) {
            Complex want{-0.0L, -0.0L};
            for (const Entry& e : entries)
                if (e.row == i && e.column == k) want = {e.re, e.im};
            Complex got = b.sys.at(i, k);
            if (!sameBits(got.re, want.re) || !sameBits(got.im, want.im))
                return ::testing::AssertionFailure() << "entry " << i << "," << k << " holds " << double(got.re)
                                                     << (std::signbit(got.re) ? "(-)" : "") << " + j"
                                                     << double(got.im) << (std::signbit(got.im) ? "(-)" : "");
        }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Stamps, TransconductanceAddsOnlyTheNonZeroParts) {
    const Real z = -0.0L;
    {
        Bare b;  // a real value never touches the imaginary part, not even its zeros' signs
        stampTransconductance(b.target(), {2, 0}, 1, 2, 3, 0);
        EXPECT_TRUE(holdsOnly(b, {{1, 3, 2, z}, {2, 0, 2, z}, {1, 0, -2, z}, {2, 3, -2, z}}));
    }
    {
        Bare b;  // and an imaginary one never the real part
        stampTransconductance(b.target(), {0, -3}, 1, 2, 3, 0);
        EXPECT_TRUE(holdsOnly(b, {{1, 3, z, -3}, {2, 0, z, -3}, {1, 0, z, 3}, {2, 3, z, 3}}));
    }
    {
        Bare b;
        stampTransconductance(b.target(), {-0.0L, 0}, 1, 2, 3, 0);  // -0 is exactly 0 as well
        EXPECT_TRUE(holdsOnly(b, {}));
    }
    {
        Bare b;  // an admittance on one node: all four land on the diagonal entry
        stampAdmittance(b.target(), {0.5L, 4}, 2, 2);
        EXPECT_TRUE(holdsOnly(b, {{2, 2, 0, 0}}));
    }
    {
        Bare b;
        stampAdmittance(b.target(), {0.5L, 4}, 1, 3);
        EXPECT_TRUE(holdsOnly(b, {{1, 1, 0.5L, 4}, {3, 3, 0.5L, 4}, {1, 3, -0.5L, -4}, {3, 1, -0.5L, -4}}));
    }
}

TEST(Stamps, CurrentAddsBothPartsAlways) {
    Bare b;
    stampCurrent(b.target(), {1, 0}, 1, 2);
    // -0 - 0 stays -0, -0 + 0 becomes +0: the zero imaginary part was added.
    EXPECT_TRUE(holdsOnly(b, {{1, 4, -1, -0.0L}, {2, 4, 1, 0.0L}}));
}

TEST(Stamps, GyratorIsTwoTransconductances) {
    Bare b;
    stampGyrator(b.target(), 0.25L, 1, 0, 2, 3);
    // 0.25·(v2 - v3) from 1 into 0, and 0.25·(v1 - v0) from 3 into 2.
    EXPECT_TRUE(holdsOnly(b, {{1, 2, 0.25L, -0.0L},
                              {0, 3, 0.25L, -0.0L},
                              {1, 3, -0.25L, -0.0L},
                              {0, 2, -0.25L, -0.0L},
                              {3, 1, 0.25L, -0.0L},
                              {2, 0, 0.25L, -0.0L},
                              {3, 0, -0.25L, -0.0L},
                              {2, 1, -0.25L, -0.0L}}));
}

TEST(BuildSystem, ClearsEveryEntryBeforeTheStamps) {
    CircuitRun run("2\nR1 1 2 4\n");
    OwnedSystem& sys = *run.system;
    for (int i = 0; i <= 2; ++i)
        for (int k = 0; k <= 3; ++k) sys.set(i, k, {7, -0.0L});
    run.build({0, 1});
    for (int i = 0; i <= 2; ++i)
        for (int k = 0; k <= 3; ++k) {
            Real want = (i == 0 || k == 0 || k == 3) ? 0 : i == k ? 0.25L : -0.25L;
            EXPECT_TRUE(sameBits(sys.at(i, k).re, want)) << i << "," << k;
            EXPECT_TRUE(sameBits(sys.at(i, k).im, 0.0L)) << i << "," << k;
        }
}

TEST(BuildSystem, WithoutAnEffectAtZeroFrequency) {
    // A capacitor, and the OTA's capacitances, at s = 0 leave the matrix as it was.
    circuit::OtaParameters ota;
    ota.otaCin = 1e-12L;
    ota.otaCo = 3e-12L;
    const char* with = "3\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\nC2 2 3 1e-9\nG1 3 0 2 0 1e-3 1 1\nR3 3 0 1e4\n";
    const char* without = "3\nV1 1 0 1\nR1 1 2 1000\nG1 3 0 2 0 1e-3 1 1\nR3 3 0 1e4\n";
    CircuitRun a(with, ota), b(without);
    a.build({0, 0});
    b.build({0, 0});
    for (int i = 0; i <= a.storage().lastRow; ++i)
        for (int k = 0; k <= a.storage().lastColumn; ++k) {
            EXPECT_TRUE(sameBits(a.system->at(i, k).re, b.system->at(i, k).re)) << i << "," << k;
            EXPECT_TRUE(sameBits(a.system->at(i, k).im, b.system->at(i, k).im)) << i << "," << k;
        }
}

TEST(BuildSystem, AnImaginaryResistorOfOneAddsMinusJ) {
    CircuitRun with("2\nR1 1 2 3\nX1 1 2 1\n"), without("2\nR1 1 2 3\n");
    for (Real omega : {0.0L, 1.0L, 1e6L}) {
        with.build({0.5L, omega});
        without.build({0.5L, omega});
        for (int i = 1; i <= 2; ++i)
            for (int k = 1; k <= 2; ++k) {
                Complex w = with.system->at(i, k), wo = without.system->at(i, k);
                EXPECT_TRUE(sameBits(w.re, wo.re));
                EXPECT_EQ(w.im - wo.im, i == k ? -1 : 1) << i << "," << k << " at " << double(omega);
            }
    }
}

TEST(BuildSystem, GroundAndNodesMergedWithGroundChangeNothing) {
    // An inverting amplifier: the ideal op amp sends its inverting input (node 2) to
    // column 0 and its output's equation (node 3) to row 0.  A load on the output and a
    // resistor from the virtual ground to ground stamp into row or column 0 only.
    const char* base = "3\nV1 1 0 1\nR1 1 2 1000\nR2 2 3 2000\nO1 0 2 3\nC1 3 0 1e-9\n";
    std::string extra = std::string(base) + "RL 3 0 100\nR3 2 0 5\nC2 0 2 1e-6\n";
    CircuitRun a(base), b(extra);
    for (Real omega : {1.0L, 1e5L}) {
        auto va = a.values({0, omega}), vb = b.values({0, omega});
        for (int n = 0; n <= 3; ++n) {
            EXPECT_TRUE(sameBits(va[n].re, vb[n].re) && sameBits(va[n].im, vb[n].im)) << n;
        }
        EXPECT_LT(relativeError(va[3], {-2, 0}), 1e-18L);
    }
}

TEST(BuildSystem, ZeroFrequencyFaults) {
    struct Case {
        const char* netlist;
        ComplexFrequency s;
        int codes[2];  // either is right: the first fault decides which
    } cases[] = {
        {"1\nL1 1 0 1e-3\nR1 1 0 1\n", {0, 0}, {207, 200}},
        {"1\nR1 1 0 0\n", {0, 1}, {200, 200}},
        {"1\nL1 1 0 0\nR1 1 0 1\n", {0, 1}, {207, 200}},
        {"2\nA1 0 1 2 1e6 0\nR1 1 0 1\n", {0, 1}, {200, 200}},
        {"2\nA1 0 1 2 1e6 50\nR1 1 0 1\n", {0, 0}, {200, 207}},
        {"2\nG1 2 0 1 0 1e-3 1 0\nR1 1 0 1\nR2 2 0 1\n", {0, 1}, {200, 200}},
        {"2\nN1 1 0 2 0 1e-3 1e-3 1\nR1 1 0 1\nR2 2 0 1\n", {0, 1}, {200, 200}},
        {"2\nN1 1 0 2 0 -1e-3 1e-3 0.5\nR1 1 0 1\nR2 2 0 1\n", {0, 1}, {207, 207}},
        {"2\nN1 1 0 2 0 1e-3 1e-3 0.5\nR1 1 0 1\nR2 2 0 1\n", {0, 0}, {200, 207}},
        {"2\nU1 1 0 2 1000 1e-6\nR1 1 0 1\nR2 2 0 1\n", {0, 0}, {207, 207}},
        {"2\nT1 1 0 2 50 1e-9\nR1 1 0 1\nR2 2 0 1\n", {0, 0}, {207, 207}},
        {"2\nT1 1 0 2 50 0\nR1 1 0 1\nR2 2 0 1\n", {0, 1}, {207, 207}},
        {"1\nX1 1 0 0\nR1 1 0 1\n", {0, 1}, {200, 200}},
        {"2\nY1 1 0 2 0 0\nR1 1 0 1\nR2 2 0 1\n", {0, 1}, {200, 200}},
        {"2\nQ1 1 2 0 100 0 1e-4 1e-5\nR1 1 0 1\nR2 2 0 1\n", {0, 1}, {200, 200}},
        {"1\nZ1 0 1 0\n", {0, 1}, {200, 200}},
    };
    for (const Case& c : cases) {
        CircuitRun run(c.netlist);
        int code = numeric::testing::faultCode(run, c.s);
        EXPECT_TRUE(code == c.codes[0] || code == c.codes[1]) << c.netlist << " ended with " << code;
    }
}

TEST(BuildSystem, AFaultInTheStampsEndsBeforeTheSolver) {
    // The first fault decides: 1/0 of R1 comes before the 0/0 of the line at s = 0.
    CircuitRun run("2\nR1 1 0 0\nU1 1 0 2 1000 1e-6\nR2 2 0 1\n");
    EXPECT_EQ(numeric::testing::faultCode(run, {0, 0}), 200);
    // And nothing of the traps is left on afterwards.
    volatile Real zero = 0;
    EXPECT_TRUE(std::isinf(1 / zero));
}

TEST(Kinds, VoltageSourceAloneWithAResistor) {
    CircuitRun run("1\nV1 1 0 1\nR1 1 0 7\n");
    auto v = run.values({0, 3});
    EXPECT_TRUE(sameBits(v[1].re, 1.0L) && sameBits(v[1].im, 0.0L));
    EXPECT_EQ(run.element(1).node[5], 2);
    EXPECT_EQ(run.circuit->columnMap[2], 0);
    EXPECT_TRUE(sameBits(v[2].re, 0.0L) && sameBits(v[2].im, 0.0L));
}

TEST(Kinds, ComplexSourcesAndSeriesResistance) {
    // Z: Vr + jVi behind Rs, from V- to V+; E doubles it; I drives a resistor.
    CircuitRun run("4\nZ1 0 1 10 2 -3\nR1 1 0 10\nE1 2 0 1 0 2\nI1 0 3 0.5 0.25\nR3 3 0 4\nV1 4 3 1 1\n");
    auto v = run.values({0, 1});
    EXPECT_LT(relativeError(v[1], {1, -1.5L}), 1e-18L);
    EXPECT_LT(relativeError(v[2], {2, -3}), 1e-18L);
    EXPECT_LT(relativeError(v[3], {2, 1}), 1e-18L);  // I flows from I+ (ground) into node 3
    EXPECT_LT(relativeError(v[4], {3, 2}), 1e-18L);
}

TEST(Kinds, ControllingCurrentsOfFAndH) {
    // F: 1 V over R1 = 4 Ω drives 0.25 A from node 2 through the short into ground; the
    // output current 10·0.25 leaves node 3 through the source, into R3 = 2 Ω: -5 V.
    CircuitRun f("3\nV1 1 0 1\nR1 1 2 4\nF1 3 0 2 0 10\nR3 3 0 2\n");
    auto vf = f.values({0, 1});
    int x = f.element(3).node[5];
    EXPECT_LT(relativeError(vf[x], {0.25L, 0}), 1e-18L);
    EXPECT_LT(relativeError(vf[3], {-5, 0}), 1e-18L);
    EXPECT_EQ(vf[2].re, 0);  // shorted to ground

    // The same current the other way round through the short (i+ = ground, i- = 2).
    CircuitRun g("3\nV1 1 0 1\nR1 1 2 4\nF1 3 0 0 2 10\nR3 3 0 2\n");
    EXPECT_LT(relativeError(g.values({0, 1})[g.element(3).node[5]], {-0.25L, 0}), 1e-18L);

    // H: v3 = Rm·x1 with x1 = 0.25 A; x2 carries only an equation (column 0).
    CircuitRun h("3\nV1 1 0 1\nR1 1 2 4\nH1 3 0 2 0 100\nR3 3 0 2\n");
    auto vh = h.values({0.5L, 1});
    EXPECT_LT(relativeError(vh[h.element(3).node[5]], {0.25L, 0}), 1e-18L);
    EXPECT_LT(relativeError(vh[3], {25, 0}), 1e-18L);
    EXPECT_EQ(h.circuit->columnMap[h.element(3).node[6]], 0);
}

TEST(Kinds, OtaWithEqualPoleAndZeroIsAPlainTransconductance) {
    // G with Wp = Wz against M (the same current, d to s, controlled by g - s).
    CircuitRun g("2\nV1 1 0 1\nG1 2 0 1 0 3e-3 1234.5 1234.5\nR2 2 0 1000\nC2 2 0 1e-7\n");
    CircuitRun m("2\nV1 1 0 1\nM1 2 1 0 3e-3 0\nR2 2 0 1000\nC2 2 0 1e-7\n");
    for (Real omega : {0.0L, 1.0L, 1e3L, 1e6L}) {
        for (Real sigma : {0.0L, -200.0L}) {
            EXPECT_LT(relativeError(g.values({sigma, omega})[2], m.values({sigma, omega})[2]), 1e-18L);
        }
    }
}

TEST(Kinds, OtaParametersActOnEveryVccs) {
    // otaGin between V+ and V-, otaGo between I+ and I-, and the two capacitances beside
    // them, against the same parasitics written as elements.
    circuit::OtaParameters ota;
    ota.otaGin = 1e-3L;
    ota.otaGo = 2e-4L;
    ota.otaCin = 1e-9L;
    ota.otaCo = 5e-10L;
    const char* core = "4\nV1 1 0 1\nR1 1 2 1000\nG1 3 4 2 0 1e-3 1e4 1e6\nR3 3 0 1e4\nR4 4 0 500\n";
    std::string explicitParts = std::string(core) + "R5 2 0 1000\nR6 3 4 5000\nC5 2 0 1e-9\nC6 3 4 5e-10\n";
    CircuitRun with(core, ota), written(explicitParts);
    for (Real omega : {10.0L, 1e4L, 1e7L}) {
        auto a = with.values({0, omega}), b = written.values({0, omega});
        for (int n = 1; n <= 4; ++n) EXPECT_LT(relativeError(a[n], b[n]), 1e-17L) << n << " " << double(omega);
    }
    // With the parameters at 0 the OTA sees none of them.
    CircuitRun plain(core);
    auto p = plain.values({0, 1e4L});
    EXPECT_GT(relativeError(p[2], with.values({0, 1e4L})[2]), 0.1L);
}

TEST(ClosedForm, ComplexFrequencyOnAnRcDivider) {
    CircuitRun run("2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n");
    Real r = run.element(2).value[1], c = run.element(3).value[1];
    for (ComplexFrequency s : {ComplexFrequency{0, 1000}, {-300, 2000}, {5e3L, -1e3L}, {-1e3L + 1, 0}}) {
        Cx want = 1.0L / (1.0L + Cx(s.sigma, s.omega) * r * c);
        EXPECT_LT(relativeError(run.values(s)[2], toComplex(want)), 1e-16L) << double(s.sigma);
    }
}

TEST(ClosedForm, ImaginaryResistorDivider) {
    CircuitRun run("2\nV1 1 0 1\nX1 1 2 -750\nR1 2 0 1000\n");
    // jX in series with R at every frequency: the same at ω = 0 and at 1e9.
    for (Real omega : {0.0L, 1.0L, 1e9L}) {
        Cx want = 1000.0L / (1000.0L + Cx(0, -750));
        EXPECT_LT(relativeError(run.values({0, omega})[2], toComplex(want)), 1e-18L);
    }
}

TEST(ClosedForm, RcLineTwoPortFromItsHyperbolicFunctions) {
    CircuitRun run("2\nV1 1 0 1\nU1 1 0 2 1000 1e-6\nR2 2 0 300\n");
    Real r = run.element(2).value[1], c = run.element(2).value[2], rl = run.element(3).value[1];
    for (ComplexFrequency s : {ComplexFrequency{0, 1}, {0, 1e3}, {0, 1e5}, {-500, 2e3}, {400, -3e3}, {-2e3, 0}}) {
        Cx gamma = std::sqrt(Cx(s.sigma, s.omega) * r * c);
        Cx y11 = gamma / r * std::cosh(gamma) / std::sinh(gamma);
        Cx y12 = -gamma / (r * std::sinh(gamma));
        Cx v2 = -y12 / (y11 + 1.0L / rl);
        EXPECT_LT(relativeError(run.values(s)[2], toComplex(v2)), 1e-15L) << double(s.sigma) << " " << double(s.omega);
    }
}

TEST(ClosedForm, RcLineDoesNotDependOnTheSquareRootTaken) {
    // Terminal order a, b, c with the common terminal b off ground: the line from node 1
    // to node 3 over node 2, which a resistor holds near ground.
    CircuitRun run("3\nV1 1 0 1\nU1 1 2 3 2000 1e-7\nR2 2 0 10\nR3 3 0 500\n");
    Real r = run.element(2).value[1], c = run.element(2).value[2];
    for (ComplexFrequency s : {ComplexFrequency{0, 2e4}, {-1e4, 1}, {-1e4, -1}}) {
        Cx gamma = -std::sqrt(Cx(s.sigma, s.omega) * r * c);  // the other root
        Cx y11 = gamma / r * std::cosh(gamma) / std::sinh(gamma);
        Cx y12 = -gamma / (r * std::sinh(gamma));
        // Nodal equations of nodes 2 and 3 with v1 = 1, solved by hand (2 x 2).
        Cx g2 = 1.0L / 10, g3 = 1.0L / 500;
        Cx a22 = 2.0L * y11 + 2.0L * y12 + g2, a23 = -y11 - y12, a32 = -y11 - y12, a33 = y11 + g3;
        Cx b2 = y11 + y12, b3 = -y12;
        Cx det = a22 * a33 - a23 * a32;
        Cx v2 = (b2 * a33 - a23 * b3) / det, v3 = (a22 * b3 - a32 * b2) / det;
        auto v = run.values(s);
        EXPECT_LT(relativeError(v[2], toComplex(v2)), 1e-15L);
        EXPECT_LT(relativeError(v[3], toComplex(v3)), 1e-15L);
    }
}

TEST(ClosedForm, LosslessLineTwoPort) {
    CircuitRun run("2\nV1 1 0 1\nT1 1 0 2 75 2.5e-9\nR2 2 0 30\n");
    Real zo = run.element(2).value[1], delay = run.element(2).value[2], rl = run.element(3).value[1];
    for (ComplexFrequency s : {ComplexFrequency{0, 1e6}, {0, 3e8}, {-2e7, 5e8}, {1e6, 0}}) {
        Cx st = Cx(s.sigma, s.omega) * delay;
        Cx y11 = std::cosh(st) / std::sinh(st) / zo, y12 = -1.0L / (zo * std::sinh(st));
        Cx v2 = -y12 / (y11 + 1.0L / rl);
        EXPECT_LT(relativeError(run.values(s)[2], toComplex(v2)), 1e-15L) << double(s.omega);
    }
}

TEST(ClosedForm, TransformerOpenCircuitRatio) {
    CircuitRun run("3\nV1 1 0 1\nN1 1 0 2 3 1e-3 4e-3 0.8\nR3 3 0 1e9\n");
    for (ComplexFrequency s : {ComplexFrequency{0, 1}, {0, 1e6}, {-1e3, 1e3}, {1e2, 0}}) {
        auto v = run.values(s);
        // Open secondary: v(21) - v(22) = k·√(L22/L11)·v1 = 1.6; node 3 sits at ground.
        EXPECT_LT(relativeError({v[2].re - v[3].re, v[2].im - v[3].im}, {1.6L, 0}), 1e-15L);
    }
}

TEST(ClosedForm, GyratorTurnsACapacitorIntoAnInductor) {
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 100\nY1 2 0 3 0 50\nC1 3 0 1e-6\n");
    const Real l = 50.0L * 50.0L * 1e-6L;
    for (Real omega : {1e3L, 4e4L, 1e6L}) {
        Cx zl(0, omega * l);
        Cx want = zl / (100.0L + zl);
        EXPECT_LT(relativeError(run.values({0, omega})[2], toComplex(want)), 1e-16L);
    }
}

TEST(ClosedForm, DoublyTerminatedButterworthLadder) {
    // Fifth order, 1 Ω at both ends: v(out) = (1/2)/B(s) with B the Butterworth polynomial.
    CircuitRun run("3\nZ1 0 1 1\nC1 1 0 1\nL2 1 2 1\nC3 2 0 1\nL4 2 3 1\nC5 3 0 1\nRL 3 0 1\n");
    for (int k = 1; k <= 5; ++k) run.element(k + 1).value[1] = 2 * sinl((2 * k - 1) * pi / 10);
    for (Real omega : {1.0L, 0.5L, 2.0L}) {
        Cx b = 1;
        for (int k = 1; k <= 5; ++k) {
            Real a = pi * (2 * k + 5 - 1) / 10;
            b *= Cx(0, omega) - Cx(cosl(a), sinl(a));
        }
        Cx want = 0.5L / b;
        EXPECT_LT(relativeError(run.values({0, omega})[3], toComplex(want)), 1e-15L) << double(omega);
    }
    auto v = run.values({0, 1});
    EXPECT_NEAR(double(v[3].re * v[3].re + v[3].im * v[3].im), 0.125, 1e-15);
}

TEST(ClosedForm, TransistorHybridModel) {
    // Common emitter with the h parameters and a collector load: the textbook gain.
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 1000\nQ1 3 2 0 100 2000 2e-4 2e-5\nRL 3 0 4000\n");
    const Real hfe = 100, hie = 2000, hre = 2e-4L, hoe = 2e-5L, rs = 1000, rl = 4000;
    Real yl = 1 / rl;
    Real av = -hfe / (hie * (hoe + yl) - hfe * hre);  // v(c)/v(b)
    Real zin = hie - hfe * hre / (hoe + yl);
    Real vb = zin / (zin + rs);
    auto v = run.values({0, 1e3});
    EXPECT_LT(relativeError(v[2], {vb, 0}), 1e-17L);
    EXPECT_LT(relativeError(v[3], {vb * av, 0}), 1e-17L);
}

TEST(BuildSystem, ReusedStorageGivesTheSameBitsAsAFreshOne) {
    // The build clears only what the last build and solve may have written; whatever the
    // history (other frequencies, values changed to 0, a singular solve, a fault), the
    // next point must be what a fresh storage gives.
    // A long ladder, so that rows are sparse enough to be cleared entry by entry.
    std::string text = "44\nV1 1 0 1 0\nR1 1 2 100\nC1 2 0 1e-6\nL1 2 3 1e-3\nC2 3 4 1e-7\nR4 4 0 50\nE1 3 0 4 0 0.5\n";
    for (int k = 4; k < 44; ++k)
        text += "R" + std::to_string(k + 1) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 10\nC" +
                std::to_string(k + 1) + " " + std::to_string(k + 1) + " 0 1e-6\n";
    CircuitRun reused(text);
    auto same = [&](ComplexFrequency s) {
        CircuitRun fresh(text);
        for (int e = 1; e <= fresh.circuit->elementCount; ++e) fresh.element(e).value = reused.element(e).value;
        auto a = reused.values(s), b = fresh.values(s);
        for (std::size_t n = 0; n < a.size(); ++n)
            if (!sameBits(a[n].re, b[n].re) || !sameBits(a[n].im, b[n].im)) return false;
        return true;
    };
    EXPECT_TRUE(same({0, 1e3}));
    EXPECT_TRUE(same({-50, 2e4}));
    reused.element(3).value[1] = 0;  // C1 stamps nothing now
    EXPECT_TRUE(same({0, 1e3}));
    reused.element(2).value[1] = 1e300L;  // R1 all but open
    EXPECT_TRUE(same({0, 7e3}));
    reused.element(2).value[1] = 100;
    reused.element(3).value[1] = 1e-6L;
    reused.element(4).value[1] = 0;  // L1 = 0: a fault
    EXPECT_NE(numeric::testing::faultCode(reused, {0, 1e3}), 0);
    reused.element(4).value[1] = 1e-3L;
    EXPECT_TRUE(same({0, 1e3}));
    EXPECT_TRUE(same({5, 0}));
}
