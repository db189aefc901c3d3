#include "analysis/group_delay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "numeric/circuit_fixture.hpp"
#include "numeric/derivative.hpp"

using namespace analysis;
using numeric::Complex;
using numeric::testing::CircuitRun;
using Cx = std::complex<long double>;

namespace {

constexpr Real pi = numeric::pi;

std::string number(Real v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", v);
    return text;
}

// The doubly terminated Butterworth ladder of order n between 1 Ω ends, C first:
// g_k = 2·sin((2k - 1)π/(2n)).  Its output is 0.5/B_n(s), B_n monic with the poles
// exp(jπ(2k + n - 1)/(2n)), k = 1..n.
std::string butterworthLadder(int n, int& outputNode) {
    std::string text;
    int node = 1;
    for (int k = 1; k <= n; ++k) {
        Real g = 2 * sinl((2 * k - 1) * pi / (2 * n));
        if (k % 2) text += "C" + std::to_string(k) + " " + std::to_string(node) + " 0 " + number(g) + "\n";
        else {
            text += "L" + std::to_string(k) + " " + std::to_string(node) + " " + std::to_string(node + 1) + " " + number(g) + "\n";
            ++node;
        }
    }
    outputNode = node;
    return std::to_string(node) + "\nZ1 0 1 1 1\n" + text + "RL " + std::to_string(node) + " 0 1\n";
}

std::vector<Cx> butterworthPoles(int n) {
    std::vector<Cx> poles;
    for (int k = 1; k <= n; ++k) poles.push_back(std::polar(1.0L, pi * (2 * k + n - 1) / (2 * n)));
    return poles;
}

// Σ -Re p/|jω - p|² and -Σ arg(jω - p): each pole lies left of the axis, so jω - p has a
// positive real part and its principal argument is already continuous.
Real closedDelay(const std::vector<Cx>& poles, Real omega) {
    Real t = 0;
    for (Cx p : poles) t += -p.real() / std::norm(Cx(0, omega) - p);
    return t;
}
Real closedPhaseDegrees(const std::vector<Cx>& poles, Real omega) {
    Real a = 0;
    for (Cx p : poles) a -= std::arg(Cx(0, omega) - p);
    return a * 180 / pi;
}

struct Point {
    Real omega;
    numeric::NodeSlope at;
    PhaseSample sample() const { return {omega, at.value, at.slope}; }
};

PhaseRefiner refinerFor(CircuitRun& run, int node) {
    return [&run, node](Real omega) -> std::optional<PhaseSample> {
        auto got = numeric::solveNodeWithSlope(*run.circuit, run.ota, {0, omega}, run.storage(), node);
        if (!got) return std::nullopt;
        return PhaseSample{omega, got->value, got->slope};
    };
}

std::vector<Point> sweep(CircuitRun& run, int node, Real from, Real to, int segments, bool logarithmic) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) {
        Real omega = logarithmic ? from * powl(to / from, Real(i) / segments) : from + (to - from) * i / segments;
        auto got = numeric::solveNodeWithSlope(*run.circuit, run.ota, {0, omega}, run.storage(), node);
        if (!got) throw std::runtime_error("singular");
        points.push_back({omega, *got});
    }
    return points;
}

}  // namespace

TEST(GroupDelay, ButterworthLaddersAgainstTheirPoles) {
    for (int order : {5, 15}) {
        int node = 0;
        CircuitRun run(butterworthLadder(order, node));
        const auto poles = butterworthPoles(order);
        for (int segments : {64, 640}) {
            const auto points = sweep(run, node, 0.05L, 20, segments, true);
            Real worstDelay = 0, worstPhase = 0;
            // Every resolution of the graph: the phase followed over every r-th point, the
            // coarsest ones with steps that turn by more than half a turn.
            const PhaseRefiner refine = refinerFor(run, node);
            for (int resolution : {1, 2, 4, 8, 16}) {
                PhaseFollower follower;
                Real previous = 0, previousWant = 0;
                for (int i = 0; i <= segments; i += resolution) {
                    const Point& p = points[i];
                    Real tau = groupDelay(p.at.value, p.at.slope), want = closedDelay(poles, p.omega);
                    worstDelay = std::max(worstDelay, std::fabs(tau - want) / want);
                    Real wantPhase = closedPhaseDegrees(poles, p.omega);
                    Real phase = followPhase(follower, p.sample(), &refine);
                    worstPhase = std::max(worstPhase, std::fabs(phase - wantPhase));
                    // No step of half a turn or more where the closed form's is smaller.
                    if (i > 0) {
                        Real most = std::max<Real>(180, std::fabs(wantPhase - previousWant) + 1e-6L);
                        EXPECT_LT(std::fabs(phase - previous), most) << "order " << order << ", " << segments
                                                                     << " segments, resolution " << resolution
                                                                     << ", point " << i;
                    }
                    previous = phase;
                    previousWant = wantPhase;
                }
            }
            EXPECT_LT(worstDelay, 1e-12L) << "order " << order << ", " << segments << " segments";
            EXPECT_LT(worstPhase, 1e-9L) << "order " << order << ", " << segments << " segments";
        }
        // The whole turn of the low-pass: near -90 degrees per pole far above the band.
        PhaseFollower follower;
        Real phase = 0;
        for (const Point& p : sweep(run, node, 0.01L, 1000, 640, true)) phase = followPhase(follower, p.sample());
        EXPECT_NEAR(phase, closedPhaseDegrees(poles, 1000), 1e-9L);
        EXPECT_NEAR(phase, -90.0L * order, 1);
    }
}

// The phase over ln ω: coarse logarithmic steps that a trapezoid over ω would misjudge
// by whole turns still follow the closed form, as long as each step turns less than
// half a turn.
TEST(GroupDelay, CoarseLogarithmicStepsKeepTheirTurns) {
    int node = 0;
    CircuitRun run(butterworthLadder(5, node));
    const auto poles = butterworthPoles(5);
    PhaseFollower follower;
    for (const Point& p : sweep(run, node, 0.001L, 1e6L, 24, true)) {
        Real phase = followPhase(follower, p.sample());
        EXPECT_NEAR(phase, closedPhaseDegrees(poles, p.omega), 1e-9L) << double(p.omega);
    }
}

namespace {

// A third-order elliptic-like low-pass: C1 at node 1, the tank L2 ∥ C2 from 1 to 2, C3
// and the 1 Ω load at node 2, a 1 Ω source.  With Y1 = 1 + sC1, Y3 = 1 + sC3 the output
// is N/D with N = 1 + s²L2C2 (its zeros at ±j/√(L2C2), on the axis) and
// D = (Y1 + Y3)·N + Y1·Y3·sL2.
struct Elliptic {
    Real c1 = 0.9L, l2 = 1.1L, c2 = 1 / 1.1L, c3 = 0.9L;  // the zero at ω = 1
    std::string netlist() const {
        return "2\nZ1 0 1 1 1\nC1 1 0 " + number(c1) + "\nL2 1 2 " + number(l2) + "\nC2 1 2 " + number(c2) +
               "\nC3 2 0 " + number(c3) + "\nRL 2 0 1\n";
    }
    // -Re(V'/V) = -Re(N'/N - D'/D)
    Real delay(Real omega) const {
        Cx s(0, omega);
        Cx n = 1.0L + s * s * l2 * c2, dn = 2.0L * s * l2 * c2;
        Cx y1 = 1.0L + s * c1, y3 = 1.0L + s * c3;
        Cx d = (y1 + y3) * n + y1 * y3 * s * l2;
        Cx dd = (c1 + c3) * n + (y1 + y3) * dn + (c1 * y3 + y1 * c3) * s * l2 + y1 * y3 * l2;
        return -(dn / n - dd / d).real();
    }
};

}  // namespace

// Around a zero of transmission on the axis the delay stays finite and keeps its sign
// (the zero's own factor is real there and adds nothing to it), the phase steps up by
// half a turn, and a point that falls on the zero has no delay rather than a silent 0.
TEST(GroupDelay, ZeroOnTheAxisGivesFiniteSignedValuesAndAStepUp) {
    Elliptic e;
    CircuitRun run(e.netlist());
    PhaseFollower follower;
    std::vector<Real> phases;
    for (const Point& p : sweep(run, 2, 0.5L, 1.5L, 64, false)) {
        Real tau = groupDelay(p.at.value, p.at.slope);
        Real phase = followPhase(follower, p.sample());
        phases.push_back(phase);
        Real v = std::hypot(p.at.value.re, p.at.value.im);
        if (v == 0) {
            EXPECT_TRUE(std::isnan(tau)) << double(p.omega);
            EXPECT_TRUE(std::isnan(phase));
            continue;
        }
        ASSERT_TRUE(std::isfinite(tau)) << double(p.omega);
        EXPECT_NE(tau, 0);
        Real want = e.delay(p.omega);
        EXPECT_NEAR(tau, want, 1e-9L * std::fabs(want) + 1e-15L) << double(p.omega);
        EXPECT_NEAR(std::remainder(phase - Real(std::arg(Cx(p.at.value.re, p.at.value.im))) * 180 / pi, 360), 0,
                    1e-9L);
    }
    // Below the zero the phase falls; past it, it is half a turn higher than it would be.
    std::size_t past = 0;
    while (past < phases.size() && !(std::isnan(phases[past]))) ++past;
    ASSERT_LT(past + 1, phases.size()) << "the sweep has a point on the zero";
    Real before = phases[past - 1], after = phases[past + 1];
    EXPECT_GT(after - before, 90) << double(before) << " -> " << double(after);
    EXPECT_LT(after - before, 270);
}

TEST(GroupDelay, NoValueWhereTheResponseIsZero) {
    EXPECT_TRUE(std::isnan(groupDelay({0, 0}, {1, 2})));
    EXPECT_TRUE(std::isnan(groupDelay({-0.0L, 0}, {0, 0})));
    // Tiny and huge values divide without squaring a part: no underflow to a 0 delay.
    EXPECT_NEAR(groupDelay({1e-3000L, 0}, {-2e-3000L, 0}), 2, 1e-18L);
    EXPECT_NEAR(groupDelay({0, 1e3000L}, {0, -3e3000L}), 3, 1e-18L);
}
