// Poles and zeros against closed forms: Butterworth ladders, an elliptic low-pass, a
// biquad, an unstable op amp loop, a double pole, and the lines that are not rational.
#include "analysis/poles_zeros.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/netlist_beside.hpp"
#include "numeric/circuit_fixture.hpp"

using analysis::PoleZeroResult;
using analysis::PoleZeroStatus;
using analysis::Root;
using numeric::Complex;
using numeric::testing::CircuitRun;

namespace {

// The doubly terminated Butterworth ladder of order n: source and load of r ohms, shunt
// capacitors and series inductors g_k = 2 sin((2k - 1)π / 2n), scaled to w0 rad/s.
std::string butterworthLadder(int n, Real w0, Real r) {
    std::ostringstream net;
    net.precision(21);
    int nodes = n / 2 + 1;
    net << nodes << "\nZ1 0 1 " << r << "\n";
    int node = 1;
    for (int k = 1; k <= n; ++k) {
        Real g = 2 * sinl((2 * k - 1) * numeric::pi / (2 * n));
        if (k % 2) net << "C" << k << " " << node << " 0 " << g / (r * w0) << "\n";
        else net << "L" << k << " " << node << " " << node + 1 << " " << g * r / w0 << "\n", ++node;
    }
    net << "R2 " << node << " 0 " << r << "\n";
    return net.str();
}

Real distance(Complex a, Complex b) { return std::hypot(a.re - b.re, a.im - b.im); }

PoleZeroResult analyse(CircuitRun& run, int outputNode = 0) {
    int column = outputNode ? circuit::variableOfNode(*run.circuit, outputNode) : 0;
    return analysis::polesAndZeros(*run.circuit, run.ota, column);
}

int totalMultiplicity(const std::vector<Root>& roots) {
    int n = 0;
    for (const Root& r : roots) n += r.multiplicity;
    return n;
}

// The smallest pivot the solver meets at s (elimination with its rule: the largest
// |re| + |im| of the column), relative to the smallest 1 % of |s| off s.
Real smallestPivot(CircuitRun& run, Complex at) {
    run.build({at.re, at.im});
    const int n = run.circuit->variableCount;
    std::vector<std::vector<Complex>> a(n + 1, std::vector<Complex>(n + 1));
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= n; ++k) a[i][k] = numeric::entry(run.storage(), i, k);
    Real smallest = 0;
    for (int i = 1; i <= n; ++i) {
        int p = i;
        for (int j = i + 1; j <= n; ++j)
            if (fabsl(a[j][i].re) + fabsl(a[j][i].im) > fabsl(a[p][i].re) + fabsl(a[p][i].im)) p = j;
        std::swap(a[i], a[p]);
        Real size = fabsl(a[i][i].re) + fabsl(a[i][i].im);
        if (i == 1 || size < smallest) smallest = size;
        if (size == 0) return 0;
        for (int j = i + 1; j <= n; ++j) {
            Complex m = numeric::complexDiv(a[j][i], a[i][i]);
            for (int k = i; k <= n; ++k) {
                Complex t = numeric::complexMul(m, a[i][k]);
                a[j][k] = {a[j][k].re - t.re, a[j][k].im - t.im};
            }
        }
    }
    return smallest;
}

Real pivotDrop(CircuitRun& run, Complex s) {
    Complex off{s.re + 0.006L * std::hypot(s.re, s.im), s.im + 0.008L * std::hypot(s.re, s.im)};
    return smallestPivot(run, s) / smallestPivot(run, off);
}

struct LadderCase {
    int order;
    Real w0, r;
};

class ButterworthPoles : public ::testing::TestWithParam<LadderCase> {};

TEST_P(ButterworthPoles, AllOnTheCircleWithinOneInTenBillion) {
    const LadderCase c = GetParam();
    CircuitRun run(butterworthLadder(c.order, c.w0, c.r));
    PoleZeroResult result = analyse(run, run.circuit->nodeCount);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_EQ(static_cast<int>(result.poles.size()), c.order);
    std::vector<bool> matched(c.order + 1, false);
    for (const Root& p : result.poles) {
        EXPECT_EQ(p.multiplicity, 1);
        int best = 0;
        Real bestError = 1;
        for (int k = 1; k <= c.order; ++k) {
            Real angle = numeric::pi * (2 * k + c.order - 1) / (2 * c.order);
            Complex want{c.w0 * cosl(angle), c.w0 * sinl(angle)};
            Real error = distance(p.s, want) / c.w0;
            if (error < bestError) bestError = error, best = k;
        }
        EXPECT_LE(bestError, 1e-10L) << "pole " << p.s.re << " " << p.s.im;
        EXPECT_FALSE(matched[best]) << "pole " << best << " found twice";
        matched[best] = true;
        EXPECT_LT(pivotDrop(run, p.s), 1e-12L) << "pole " << p.s.re << " " << p.s.im;
    }
    // An all-pole low-pass: no finite zero of the load's voltage.
    EXPECT_TRUE(result.zerosDefined);
    EXPECT_TRUE(result.zeros.empty());
}

INSTANTIATE_TEST_SUITE_P(OrdersAndScales, ButterworthPoles,
                         ::testing::Values(LadderCase{5, 1, 1}, LadderCase{15, 1, 1}, LadderCase{20, 1, 1},
                                           LadderCase{5, 2000 * numeric::pi, 1000},
                                           LadderCase{15, 2000 * numeric::pi, 1000},
                                           LadderCase{20, 2000 * numeric::pi, 1000}));

// The same ladder turned into a high-pass by s -> w0²/s: shunt inductors, series
// capacitors.  Its poles are the low-pass ones again (the circle maps onto itself), and
// the load's voltage has an n-fold zero at s = 0, where every inductor's admittance is
// infinite.
std::string butterworthHighPass(int n, Real w0, Real r) {
    std::ostringstream net;
    net.precision(21);
    int nodes = n / 2 + 1;
    net << nodes << "\nZ1 0 1 " << r << "\n";
    int node = 1;
    for (int k = 1; k <= n; ++k) {
        Real g = 2 * sinl((2 * k - 1) * numeric::pi / (2 * n));
        if (k % 2) net << "L" << k << " " << node << " 0 " << r / (g * w0) << "\n";
        else net << "C" << k << " " << node << " " << node + 1 << " " << 1 / (g * r * w0) << "\n", ++node;
    }
    net << "R2 " << node << " 0 " << r << "\n";
    return net.str();
}

class ButterworthHighPass : public ::testing::TestWithParam<LadderCase> {};

TEST_P(ButterworthHighPass, ItsZerosAreAllAtTheOriginAndItsPolesOnTheCircle) {
    const LadderCase c = GetParam();
    CircuitRun run(butterworthHighPass(c.order, c.w0, c.r));
    PoleZeroResult result = analyse(run, run.circuit->nodeCount);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_EQ(totalMultiplicity(result.poles), c.order);
    for (const Root& p : result.poles) {
        EXPECT_NEAR(analysis::naturalFrequency(p.s) / c.w0, 1, 1e-10L) << p.s.re << " " << p.s.im;
        EXPECT_LT(p.s.re, 0);
    }
    ASSERT_TRUE(result.zerosDefined);
    ASSERT_EQ(result.zeros.size(), 1u);
    EXPECT_EQ(result.zeros[0].s.re, 0);
    EXPECT_EQ(result.zeros[0].s.im, 0);
    EXPECT_EQ(result.zeros[0].multiplicity, c.order);
}

INSTANTIATE_TEST_SUITE_P(OrdersAndScales, ButterworthHighPass,
                         ::testing::Values(LadderCase{3, 1, 1}, LadderCase{5, 2000 * numeric::pi, 1000},
                                           LadderCase{9, 2000 * numeric::pi, 1000}, LadderCase{15, 1, 1},
                                           LadderCase{20, 2000 * numeric::pi, 1000}));

TEST(PolesAndZeros, AZeroWhereAnElementsOwnTermIsInfiniteIsListed) {
    struct Case {
        const char* netlist;
        int node;
        std::vector<Root> poles, zeros;
    };
    const Case cases[] = {
        // R-L high-pass: s/(s + 2).
        {"2\nZ1 0 1 1\nR1 1 2 1\nL2 2 0 1\n", 2, {{{-2, 0}, 1}}, {{{0, 0}, 1}}},
        // A shunt inductor before a C-R high-pass: s²/(2s² + 2s + 1), the inductor's own
        // 1/s in det Y and none in Cramer's numerator.
        {"2\nZ1 0 1 1\nL3 1 0 1\nC1 1 2 1\nR2 2 0 1\n", 2, {{{-0.5L, -0.5L}, 1}, {{-0.5L, 0.5L}, 1}}, {{{0, 0}, 2}}},
        // An OTA as a load, Y = Gm·(Wp/Wz)·(s + Wz)/(s + Wp): its node's voltage
        // 1/(1 + R·Y) is 0 where Y is infinite, at -Wp.
        {"2\nV1 1 0 1\nR1 1 2 1000\nG1 2 0 2 0 1e-3 1e6 1e7\n", 2, {{{-2e3L / 1.1e-3L, 0}, 1}}, {{{-1e6L, 0}, 1}}},
    };
    for (const Case& c : cases) {
        CircuitRun run(c.netlist);
        PoleZeroResult result = analyse(run, c.node);
        ASSERT_EQ(result.status, PoleZeroStatus::ok) << c.netlist;
        ASSERT_TRUE(result.zerosDefined) << c.netlist;
        ASSERT_EQ(result.poles.size(), c.poles.size()) << c.netlist;
        for (std::size_t i = 0; i < c.poles.size(); ++i) {
            EXPECT_LE(distance(result.poles[i].s, c.poles[i].s), 1e-15L * analysis::naturalFrequency(c.poles[i].s)) << c.netlist;
            EXPECT_EQ(result.poles[i].multiplicity, c.poles[i].multiplicity) << c.netlist;
        }
        ASSERT_EQ(result.zeros.size(), c.zeros.size()) << c.netlist;
        for (std::size_t i = 0; i < c.zeros.size(); ++i) {
            EXPECT_EQ(result.zeros[i].s.re, c.zeros[i].s.re) << c.netlist;
            EXPECT_EQ(result.zeros[i].s.im, c.zeros[i].s.im) << c.netlist;
            EXPECT_EQ(result.zeros[i].multiplicity, c.zeros[i].multiplicity) << c.netlist;
        }
    }
}

TEST(PolesAndZeros, ANodeThatNothingReachesMakesTheSystemSingular) {
    CircuitRun run("3\nZ1 0 1 1\nC1 1 2 1\nR2 2 0 1\n");
    EXPECT_EQ(analyse(run, 2).status, PoleZeroStatus::singular);
}

TEST(PolesAndZeros, AnOtaPoleFarBeyondTheCircuitsScaleLeavesTheZerosUnguessed) {
    // G2's -Wp at -1.7e57: the rings about the circuit's scale once counted more roots of
    // the numerator than the far circle, and read power sums past their end.
    CircuitRun run("3\nV1 1 0 1\nG1 0 2 1 3 1e-4 1e8 1e9\nG2 0 3 2 0 1e-4 1.6666666666666666e57 1e9\n"
                   "G3 2 0 2 0 5e-5 1e8 1e9\nC9 2 0 1e-9\nC10 3 0 1e-9\n");
    PoleZeroResult result = analyse(run, 3);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    // The biquad's pair, and the OTAs' states near -1e8 (G2's own is beyond the count).
    ASSERT_EQ(result.poles.size(), 3u);
    EXPECT_EQ(result.poles[0].s.im, -result.poles[1].s.im);
    EXPECT_LT(result.poles[0].s.re, 0);
    EXPECT_NEAR(result.poles[2].s.re / -1e8L, 1, 1e-3L);
    EXPECT_TRUE(result.zerosMissed || result.zerosDefined);
}

TEST(PolesAndZeros, AnOtaFedFromTheSourceKeepsItsPoleFarAboveTheCircuitsScale) {
    // V2 = G1(s)·V1 / (s·C9 + Y3(s)), G1 = 1e5·(s + 1)/(s + 1e9), Y3 = 5e-6·(s + 1e9)/(s + 1e8);
    // node 3 holds a capacitor alone.  Poles: s = 0 (node 3), -1e9 (G1's own state, which
    // a fit at the circuit's scale once lost), and the roots of s² + 1.00005e8·s + 5e12;
    // zeros: -1 (G1's Wz) and -1e8, where Y3 is infinite.  The pole at 0 cancels the
    // numerator's own.
    CircuitRun run("3\nV1 1 0 1\nG1 0 2 1 3 1e-4 1e9 1\nG3 2 0 2 0 5e-5 1e8 1e9\nC9 2 0 1e-9\nC10 3 0 1e-9\n");
    PoleZeroResult result = analyse(run, 2);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    const Real b = 1.00005e8L, c = 5e12L, q = -(b + sqrtl(b * b - 4 * c)) / 2;
    const std::vector<Real> poles = {0, c / q, q, -1e9L}, zeros = {-1, -1e8L};
    ASSERT_EQ(result.poles.size(), poles.size());
    for (std::size_t i = 0; i < poles.size(); ++i) {
        EXPECT_LE(fabsl(result.poles[i].s.re - poles[i]), 1e-15L * fabsl(poles[i])) << i;
        EXPECT_EQ(result.poles[i].s.im, 0) << i;
        EXPECT_EQ(result.poles[i].multiplicity, 1) << i;
    }
    ASSERT_TRUE(result.zerosDefined);
    ASSERT_EQ(result.zeros.size(), zeros.size());
    for (std::size_t i = 0; i < zeros.size(); ++i) {
        EXPECT_LE(fabsl(result.zeros[i].s.re - zeros[i]), 1e-15L * fabsl(zeros[i])) << i;
        EXPECT_EQ(result.zeros[i].s.im, 0) << i;
    }
}

TEST(PolesAndZeros, AFlatOtaWhoseWpIsAZeroOfTheOutputIsSolvedBesideIt) {
    // G2's (s + Wz)/(s + Wp) with Wz = Wp is 1, but 0/0 at -1e9, where G1's Wz puts the
    // zero of V3 = G1·G2·V1 / (s·C10·Y22 + G1·G2): Newton's steps landing there once ended
    // the program with an invalid operation.
    CircuitRun run("3\nV1 1 0 1\nG1 0 2 1 3 1e-4 1e8 1e9\nG2 0 3 2 0 1e-4 1e9 1e9\nG3 2 0 2 0 5e-5 1e8 1e9\n"
                   "C9 2 0 1e-9\nC10 3 0 1e-9\n");
    PoleZeroResult result = analyse(run, 3);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    EXPECT_EQ(totalMultiplicity(result.poles), 3);
    ASSERT_TRUE(result.zerosDefined);
    ASSERT_EQ(result.zeros.size(), 1u);
    EXPECT_NEAR(result.zeros[0].s.re / -1e9L, 1, 1e-18L);
    EXPECT_EQ(result.zeros[0].s.im, 0);
}

TEST(PolesAndZeros, EllipticZerosLieOnTheJwAxisAtTheTrapResonances) {
    // Fifth-order Cauer low-pass: the series L∥C traps block the signal at 1/√(LC).
    CircuitRun run("4\nZ1 0 1 1\nC1 1 0 0.9766\nL2 1 2 1.0854\nC2 1 2 0.1528\nC3 2 0 1.6541\n"
                   "L4 2 3 0.8137\nC4 2 3 0.4520\nC5 3 0 0.7542\nR2 3 0 1\nR3 3 4 1\nR4 4 0 1\n");
    PoleZeroResult result = analyse(run, 4);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    EXPECT_EQ(totalMultiplicity(result.poles), 5);
    for (const Root& p : result.poles) EXPECT_LT(p.s.re, 0);
    ASSERT_TRUE(result.zerosDefined);
    ASSERT_EQ(result.zeros.size(), 4u);
    std::vector<Real> traps = {1 / sqrtl(1.0854L * 0.1528L), 1 / sqrtl(0.8137L * 0.4520L)};
    for (const Root& z : result.zeros) {
        EXPECT_EQ(z.multiplicity, 1);
        EXPECT_LE(fabsl(z.s.re), 1e-12L * fabsl(z.s.im));
        Real error = 1;
        for (Real w : traps) error = std::min(error, fabsl(fabsl(z.s.im) - w) / w);
        EXPECT_LE(error, 1e-12L) << z.s.im;
    }
}

TEST(PolesAndZeros, SallenKeyPairHasTheFormulasW0AndQ) {
    const Real r1 = 10e3, r2 = 22e3, c1 = 10e-9, c2 = 1e-9;
    CircuitRun run("4\nV1 1 0 1\nR1 1 2 10e3\nR2 2 3 22e3\nC1 2 4 10e-9\nC2 3 0 1e-9\nO1 4 3 4\n");
    PoleZeroResult result = analyse(run, 4);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_EQ(result.poles.size(), 2u);
    const Real w0 = 1 / sqrtl(r1 * r2 * c1 * c2), q = sqrtl(r1 * r2 * c1 * c2) / (c2 * (r1 + r2));
    for (const Root& p : result.poles) {
        EXPECT_NEAR(analysis::naturalFrequency(p.s) / w0, 1, 1e-15L);
        EXPECT_NEAR(analysis::qualityFactor(p.s) / q, 1, 1e-15L);
    }
    EXPECT_EQ(result.poles[0].s.re, result.poles[1].s.re);
    EXPECT_EQ(result.poles[0].s.im, -result.poles[1].s.im);
    EXPECT_TRUE(result.zeros.empty());
}

TEST(PolesAndZeros, OpAmpWithPositiveFeedbackHasItsPoleInTheRightHalfPlane) {
    // v(GB/(s·Rs) - 1/Rs - 1/R) = 0: s = GB·R / (R + Rs).
    CircuitRun run("1\nA1 0 1 1 6.28e6 75\nR1 1 0 1000\n");
    PoleZeroResult result = analyse(run);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_EQ(result.poles.size(), 1u);
    EXPECT_NEAR(result.poles[0].s.re / (6.28e6L * 1000 / 1075), 1, 1e-17L);
    EXPECT_EQ(result.poles[0].s.im, 0);
    EXPECT_LT(pivotDrop(run, result.poles[0].s), 1e-12L);
}

TEST(PolesAndZeros, TwoBufferedIdenticalSectionsGiveOneDoublePole) {
    CircuitRun run("4\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\nO1 3 2 3\nR2 3 4 1000\nC2 4 0 1e-6\n");
    PoleZeroResult result = analyse(run, 4);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_EQ(result.poles.size(), 1u);
    EXPECT_EQ(result.poles[0].multiplicity, 2);
    EXPECT_NEAR(result.poles[0].s.re / -1000, 1, 1e-9L);
    EXPECT_EQ(result.poles[0].s.im, 0);
}

TEST(PolesAndZeros, OtaPoleAndInductorsAreRational) {
    // A gm-C integrator loop with the OTA's own pole: s² + ... from the OTA ratio and the
    // inductor's 1/s, every root still singular on the circuit.
    CircuitRun run("3\nZ1 0 1 1000\nG1 0 2 1 3 1e-3 1e6 1e7\nC1 2 0 1e-9\nL1 2 3 1e-3\nR1 3 0 100\n");
    PoleZeroResult result = analyse(run, 3);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_GE(result.poles.size(), 2u);
    for (const Root& p : result.poles) EXPECT_LT(pivotDrop(run, p.s), 1e-12L) << p.s.re << " " << p.s.im;
}

TEST(PolesAndZeros, AnOtaBiquadHasTheDoubleZeroOfItsTwoTransconductances) {
    // Two OTAs in a loop, each Gm·(Wp/Wz)·(s + Wz)/(s + Wp): the voltage's numerator holds
    // (s + Wz)² however badly the pencil is scaled (Wz is four decades above the pair).
    CircuitRun run("3\nV1 1 0 1\nG1 0 2 1 3 1e-4 1e8 1e9\nG2 0 3 2 0 1e-4 1e8 1e9\nG3 2 0 2 0 5e-5 1e8 1e9\n"
                   "C9 2 0 1e-9\nC10 3 0 1e-9\n");
    PoleZeroResult result = analyse(run, 3);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    EXPECT_EQ(totalMultiplicity(result.poles), 4);
    for (const Root& p : result.poles) EXPECT_LT(pivotDrop(run, p.s), 1e-12L);
    ASSERT_TRUE(result.zerosDefined);
    ASSERT_EQ(result.zeros.size(), 1u);
    EXPECT_EQ(result.zeros[0].multiplicity, 2);
    EXPECT_NEAR(result.zeros[0].s.re / -1e9L, 1, 1e-12L);
    EXPECT_EQ(result.zeros[0].s.im, 0);
}

// An inverting amplifier (R13, R14, an op amp of gain GB/s with Rs at its output) into an
// OTA biquad.  The op amp's output current through R14 cancels its source's at
// s = GB·R14/Rs, a right-half-plane zero; the two OTAs in the signal's path each hold
// (s + Wz).  Its closed-loop pole: g = GB/(s·Rs) where a·(1/Rs + b) = b·(b - g), with
// a = 1/R13 + 1/R14 and b = 1/R14.
constexpr const char* amplifierIntoOtaBiquad =
    "5\nV1 1 0 1\nR13 1 2 1000\nR14 2 3 2000\nA1 2 0 3 6.28e6 75\nG1 0 4 3 5 1e-4 1e8 1e9\n"
    "G2 0 5 4 0 1e-4 1e8 1e9\nG3 4 0 4 0 5e-5 1e8 1e9\nC9 4 0 1e-9\nC10 5 0 1e-9\n";

// The amplifier's feedthrough zero GB·R14/Rs once, then the OTAs' (s + Wz) as often as
// OTAs carry the signal: the zeros of an amplifier into OTA biquads.
void expectFeedthroughAndOtaZeros(const PoleZeroResult& result, int otaZeros) {
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_TRUE(result.zerosDefined);
    EXPECT_FALSE(result.zerosMissed);
    ASSERT_EQ(result.zeros.size(), 2u);
    EXPECT_EQ(result.zeros[0].multiplicity, 1);
    EXPECT_NEAR(result.zeros[0].s.re / (6.28e6L * 2000 / 75), 1, 1e-15L);
    EXPECT_EQ(result.zeros[1].multiplicity, otaZeros);
    EXPECT_NEAR(result.zeros[1].s.re / -1e9L, 1, 1e-15L);
    for (const Root& z : result.zeros) EXPECT_EQ(z.s.im, 0);
}

TEST(PolesAndZeros, AnAmplifierIntoAnOtaBiquadHasItsFeedthroughZeroAndTheOtasDoubleZero) {
    CircuitRun run(amplifierIntoOtaBiquad);
    PoleZeroResult result = analyse(run, 5);
    expectFeedthroughAndOtaZeros(result, 2);
    const Real a = 1 / 1000.0L + 1 / 2000.0L, b = 1 / 2000.0L, rs = 75;
    const Real amplifierPole = 6.28e6L / (rs * (b - a * (1 / rs + b) / b));
    int found = 0;
    for (const Root& p : result.poles) {
        EXPECT_LT(pivotDrop(run, p.s), 1e-12L) << p.s.re << " " << p.s.im;
        found += p.s.im == 0 && fabsl(p.s.re / amplifierPole - 1) < 1e-15L;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(totalMultiplicity(result.poles), 5);
}

// The 20-variable active filter of the benchmarks: four identical multiple-feedback
// low-pass sections, the amplifier above, four OTA biquads (the last loaded by R15 and
// C17).  Its numerator's pencil drowns its nine roots in infinite ones.
TEST(PolesAndZeros, TheActiveFilterHasAllItsZerosAndItsQuadruplePoleToOneInTenBillion) {
    CircuitRun run(netlistBeside("active20.net"));
    PoleZeroResult result = analyse(run, 24);
    expectFeedthroughAndOtaZeros(result, 8);
    if (HasFatalFailure()) return;
    // Each zero, not being a pole, makes the output's voltage vanish on the circuit.
    for (const Root& z : result.zeros) {
        auto at = run.solve({z.s.re, z.s.im});
        auto off = run.solve({z.s.re * 1.01L, z.s.im});
        ASSERT_TRUE(at && off);
        Real there = std::hypot((*at)[24].re, (*at)[24].im), beside = std::hypot((*off)[24].re, (*off)[24].im);
        EXPECT_LE(there, 1e-12L * beside) << z.s.re;
    }
    // Every natural frequency inside the far circle: 8 of the sections' pairs, the
    // amplifier's, the load's and the OTAs' four pairs near -Wp.
    EXPECT_EQ(totalMultiplicity(result.poles), 26);
    // Each multiple-feedback section: s² + s·(1/R1 + 1/R2 + 1/R3)/C1 + 1/(R2·R3·C1·C2).
    const Real sigma = (1 / 1e4L + 1 / 1e4L + 1 / 4700.0L) / 1e-8L / 2, w0 = 1 / sqrtl(1e4L * 4700 * 1e-8L * 1e-9L);
    int quadruple = 0;
    for (const Root& p : result.poles) {
        if (distance(p.s, {-sigma, sqrtl(w0 * w0 - sigma * sigma)}) > 1e-6L * w0) continue;
        ++quadruple;
        EXPECT_EQ(p.multiplicity, 4);
        EXPECT_LE(distance(p.s, {-sigma, sqrtl(w0 * w0 - sigma * sigma)}) / w0, 1e-10L);
    }
    EXPECT_EQ(quadruple, 1);
    // Three identical OTA biquads and a loaded one: near -Wp a triple pair and a simple
    // one 5e-6 away, told apart rather than merged into one root.
    int nearWp = 0;
    for (const Root& p : result.poles)
        if (fabsl(p.s.re / -1e8L - 1) < 1e-3L) {
            EXPECT_NE(p.s.im, 0);
            nearWp += p.multiplicity;
            EXPECT_TRUE(p.multiplicity == 3 || p.multiplicity == 1) << p.multiplicity;
        }
    EXPECT_EQ(nearWp, 8);
}

class MultiplePole : public ::testing::TestWithParam<int> {};

// m identical RC sections, each buffered from the next: one pole -1/RC of multiplicity m.
TEST_P(MultiplePole, BufferedSectionsGiveOneRootOfTheirNumber) {
    const int m = GetParam();
    std::ostringstream net;
    net << 2 * m << "\nV1 1 0 1\n";
    for (int k = 0; k < m; ++k) {
        net << "R" << k + 1 << " " << 2 * k + 1 << " " << 2 * k + 2 << " 1000\nC" << k + 1 << " " << 2 * k + 2 << " 0 1e-6\n";
        if (k + 1 < m) net << "O" << k + 1 << " " << 2 * k + 3 << " " << 2 * k + 2 << " " << 2 * k + 3 << "\n";
    }
    CircuitRun run(net.str());
    PoleZeroResult result = analyse(run, 2 * m);
    ASSERT_EQ(result.status, PoleZeroStatus::ok);
    ASSERT_EQ(result.poles.size(), 1u);
    EXPECT_EQ(result.poles[0].multiplicity, m);
    EXPECT_NEAR(result.poles[0].s.re / -1000, 1, 1e-10L);
    EXPECT_EQ(result.poles[0].s.im, 0);
}

INSTANTIATE_TEST_SUITE_P(Sections, MultiplePole, ::testing::Values(2, 3, 4, 5));

// An OTA from a resistive node into R2 ∥ C2: Y is triangular, so det Y never sees the
// OTA's (s + Wp) and it is the OTA's own state that makes -Wp a natural frequency; the
// load's -1/(R2·C2) is the other.  Where the two coincide, one double pole.
TEST(PolesAndZeros, AnOtasOwnPoleIsANaturalFrequency) {
    struct Case {
        const char* c2;
        std::vector<Root> poles;
    };
    for (const Case& c : {Case{"1e-8", {{{-1e5L, 0}, 1}, {{-1e6L, 0}, 1}}}, Case{"1e-9", {{{-1e6L, 0}, 2}}}}) {
        CircuitRun run(std::string("3\nV1 1 0 1\nR1 1 2 1000\nG1 0 3 2 0 1e-3 1e6 1e7\nR2 3 0 1000\nC2 3 0 ") + c.c2 + "\n");
        PoleZeroResult result = analyse(run, 3);
        ASSERT_EQ(result.status, PoleZeroStatus::ok) << c.c2;
        ASSERT_EQ(result.poles.size(), c.poles.size()) << c.c2;
        for (std::size_t i = 0; i < c.poles.size(); ++i) {
            EXPECT_NEAR(result.poles[i].s.re / c.poles[i].s.re, 1, 1e-15L) << c.c2;
            EXPECT_EQ(result.poles[i].s.im, 0);
            EXPECT_EQ(result.poles[i].multiplicity, c.poles[i].multiplicity) << c.c2;
        }
        ASSERT_EQ(result.zeros.size(), 1u);
        EXPECT_NEAR(result.zeros[0].s.re / -1e7L, 1, 1e-15L);
    }
}

TEST(PolesAndZeros, LinesThatAreNotRationalAreRefusedByName) {
    struct Case {
        const char *netlist, *element;
    };
    for (Case c : {Case{"2\nV1 1 0 1\nU1 1 0 2 100 1e-6\nR1 2 0 1000\n", "U1"},
                   Case{"2\nV1 1 0 1\nR1 1 2 50\nT7 2 0 2 50 1e-9\nR2 2 0 50\n", "T7"}}) {
        CircuitRun run(c.netlist);
        PoleZeroResult result = analyse(run, 2);
        EXPECT_EQ(result.status, PoleZeroStatus::notRational);
        EXPECT_EQ(result.element, c.element);
        EXPECT_TRUE(result.poles.empty());
    }
}

TEST(PolesAndZeros, QualityFactorOnTheAxisAndAtTheOrigin) {
    EXPECT_TRUE(std::isinf(analysis::qualityFactor({0, 2})));
    EXPECT_TRUE(std::isnan(analysis::qualityFactor({0, 0})));
    EXPECT_EQ(analysis::qualityFactor({-3, 0}), 0.5L);
    EXPECT_EQ(analysis::naturalFrequency({-3, 4}), 5);
}

}  // namespace
