#include "analysis/measurements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace analysis;

namespace {

using C = std::complex<Real>;

// H(s) = N(s) / D(s), coefficients from the constant term up.
struct Rational {
    std::vector<Real> n, d;

    static C poly(const std::vector<Real>& p, C s) {
        C v = 0;
        for (auto it = p.rbegin(); it != p.rend(); ++it) v = v * s + *it;
        return v;
    }
    static C slope(const std::vector<Real>& p, C s) {
        C v = 0;
        for (std::size_t k = p.size(); k-- > 1;) v = v * s + Real(k) * p[k];
        return v;
    }
    // The response at the frequency f of an axis in rad/s (scale 1) or Hz (scale 2 pi).
    ResponseAt at(Real scale = 1) const {
        return [this, scale](Real f) -> std::optional<Response> {
            C s(0, f * scale);
            C num = poly(n, s), den = poly(d, s);
            C h = num / den;
            C dh = (slope(n, s) * den - num * slope(d, s)) / (den * den) * C(0, scale);  // dH/df
            return Response{{h.real(), h.imag()}, {dh.real(), dh.imag()}};
        };
    }
};

std::vector<Real> sweep(Real from, Real to, int segments, bool logarithmic) {
    std::vector<Real> f;
    for (int k = 0; k <= segments; ++k)
        f.push_back(logarithmic ? from * std::pow(to / from, Real(k) / segments) : from + (to - from) * k / segments);
    return f;
}

// 0.5 / B5(s): the doubly terminated fifth-order Butterworth ladder.
Rational butterworth5() {
    return {{0.5L}, {1, 3.23606797749978969641L, 5.23606797749978969641L, 5.23606797749978969641L,
                     3.23606797749978969641L, 1}};
}

void expectRelative(std::optional<Real> got, Real want, Real tolerance) {
    ASSERT_TRUE(got.has_value());
    EXPECT_LE(std::fabs(*got - want), tolerance * std::fabs(want)) << "got " << double(*got) << " want " << double(want);
}

}  // namespace

TEST(Measurements, ButterworthUpperEdgeAtAnyDensityAndLevel) {
    const Rational h = butterworth5();
    for (int segments : {64, 640})
        for (Real level : {3.0L, 10.0L}) {
            SCOPED_TRACE(testing::Message() << segments << " segments, L = " << double(level));
            Measurements m = measure(sweep(1e-3L, 10, segments, true), true, 1, level, h.at());
            // |H|^2 = 0.25 / (1 + w^10): the peak is the range's lower end, 1e-30 below 0.25.
            expectRelative(m.peakGainDb, 20 * std::log10(0.5L), 1e-15L);
            expectRelative(m.upperEdge, std::pow(std::pow(10.0L, level / 10) - 1, 0.1L), 1e-12L);
            EXPECT_FALSE(m.lowerEdge.has_value());  // the gain never falls below the peak on that side
            EXPECT_FALSE(m.bandwidth.has_value());
            EXPECT_FALSE(m.q.has_value());
        }
}

TEST(Measurements, BandPassCentreAndQ) {
    const Real w0 = 1000, q = 7;
    const Rational h{{0, w0 / q}, {w0 * w0, w0 / q, 1}};
    for (int segments : {64, 640}) {
        Measurements m = measure(sweep(100, 10000, segments, true), true, 1, 3, h.at());
        expectRelative(m.peakFrequency, w0, 1e-15L);
        ASSERT_TRUE(m.peakGainDb.has_value());
        EXPECT_NEAR(double(*m.peakGainDb), 0, 1e-15);
        // The half-power edges of a second-order band-pass, |H|^2 = 1/2, are where
        // w/w0 - w0/w = +-1/Q; the level here is 3 dB, a hair off half power.
        const Real a = std::pow(10.0L, -0.3L), k = std::sqrt(1 / a - 1) / q;
        expectRelative(m.lowerEdge, w0 * (std::sqrt(1 + k * k / 4) - k / 2), 1e-12L);
        expectRelative(m.upperEdge, w0 * (std::sqrt(1 + k * k / 4) + k / 2), 1e-12L);
        expectRelative(m.centreFrequency, w0, 1e-12L);
        expectRelative(m.q, 1 / k, 1e-12L);
    }
}

// Edges at the peak or above it do not exist, and a level below the last bit of the
// peak's gain is the peak itself: none is made up beside it.
TEST(Measurements, NoBandEdgesAtOrAboveThePeak) {
    const Real w0 = 1000, q = 7;
    const Rational h{{0, w0 / q}, {w0 * w0, w0 / q, 1}};
    for (Real level : std::initializer_list<Real>{-3, -0.0L, 0, 1e-30L, 1e-4940L, -INFINITY, NAN}) {
        SCOPED_TRACE(testing::Message() << "L = " << double(level));
        Measurements m = measure(sweep(100, 10000, 64, true), true, 1, level, h.at());
        expectRelative(m.peakFrequency, w0, 1e-15L);
        EXPECT_FALSE(m.lowerEdge || m.upperEdge || m.bandwidth || m.centreFrequency || m.q);
    }
    // Just above the last bit the edges are there, on either side of the peak.
    Measurements m = measure(sweep(100, 10000, 64, true), true, 1, 1e-12L, h.at());
    ASSERT_TRUE(m.lowerEdge && m.upperEdge);
    EXPECT_LT(*m.lowerEdge, w0);
    EXPECT_GT(*m.upperEdge, w0);
}

TEST(Measurements, LinearAxisCentreIsTheArithmeticMean) {
    const Real w0 = 1000, q = 7;
    const Rational h{{0, w0 / q}, {w0 * w0, w0 / q, 1}};
    Measurements m = measure(sweep(500, 1500, 128, false), false, 1, 3, h.at());
    ASSERT_TRUE(m.lowerEdge && m.upperEdge && m.centreFrequency);
    EXPECT_EQ(*m.centreFrequency, (*m.lowerEdge + *m.upperEdge) / 2);
}

TEST(Measurements, SallenKeyPeakWithQ2) {
    // w0^2 / (s^2 + s w0/Q + w0^2): the peak at w0 sqrt(1 - 1/(2Q^2)), of Q / sqrt(1 - 1/(4Q^2)).
    const Real w0 = 2, q = 2;
    const Rational h{{w0 * w0}, {w0 * w0, w0 / q, 1}};
    for (int segments : {64, 640}) {
        Measurements m = measure(sweep(0.1L, 10, segments, true), true, 1, 3, h.at());
        expectRelative(m.peakFrequency, w0 * std::sqrt(1 - 1 / (2 * q * q)), 1e-12L);
        expectRelative(m.peakGainDb, 20 * std::log10(q / std::sqrt(1 - 1 / (4 * q * q))), 1e-15L);
    }
}

TEST(Measurements, UnityGainAndPhaseMarginOfAnIntegratorWithAPole) {
    // T(s) = (GB/s) / (1 + s/p), here on an axis in Hz.
    const Real gb = 1e6, p = 3e5;
    const Rational h{{gb}, {0, 1, 1 / p}};
    Measurements m = measure(sweep(100, 1e7, 320, true), true, numeric::twoPi, 3, h.at(numeric::twoPi));
    const Real wu = p * std::sqrt((std::sqrt(1 + 4 * gb * gb / (p * p)) - 1) / 2);
    expectRelative(m.unityGainFrequency, wu / numeric::twoPi, 1e-12L);
    ASSERT_EQ(m.unityCrossings.size(), 1u);
    expectRelative(m.phaseMarginDegrees, 90 - std::atan(wu / p) * 180 / numeric::pi, 1e-12L);
    // The phase tends to -180 degrees and never reaches it: no gain margin.
    EXPECT_FALSE(m.phaseCrossoverFrequency.has_value());
    EXPECT_FALSE(m.gainMarginDb.has_value());
}

TEST(Measurements, PhaseCrossoverAndGainMarginOfThreePoles) {
    // T(s) = K / (1 + s)^3 crosses -180 degrees at w = sqrt(3), where |T| = K / 8.
    const Real k = 4;
    const Rational h{{k}, {1, 3, 3, 1}};
    Measurements m = measure(sweep(0.01L, 100, 64, true), true, 1, 3, h.at());
    expectRelative(m.phaseCrossoverFrequency, std::sqrt(3.0L), 1e-12L);
    expectRelative(m.gainMarginDb, -20 * std::log10(k / 8), 1e-12L);
    // The gain crosses 0 dB where (1 + w^2)^3 = K^2, below the crossover.
    const Real wu = std::sqrt(std::cbrt(k * k) - 1);
    expectRelative(m.unityGainFrequency, wu, 1e-12L);
    expectRelative(m.phaseMarginDegrees, 180 - 3 * std::atan(wu) * 180 / numeric::pi, 1e-12L);
}

TEST(Measurements, WhatLiesOutsideTheRangeIsAbsent) {
    const Real w0 = 1000, q = 7;
    const Rational h{{0, w0 / q}, {w0 * w0, w0 / q, 1}};
    // The range ends between the peak and the upper edge.
    Measurements m = measure(sweep(100, 1010, 64, true), true, 1, 3, h.at());
    EXPECT_TRUE(m.lowerEdge.has_value());
    EXPECT_FALSE(m.upperEdge.has_value());
    EXPECT_FALSE(m.bandwidth.has_value());
    EXPECT_FALSE(m.centreFrequency.has_value());
    EXPECT_FALSE(m.unityGainFrequency.has_value());  // the peak is 0 dB itself, never crossed here
}

TEST(Measurements, ASingularPointLeavesEverythingAbsent) {
    const Rational h = butterworth5();
    ResponseAt inner = h.at();
    ResponseAt at = [&](Real f) -> std::optional<Response> {
        if (f > 0.5L && f < 0.6L) return std::nullopt;
        return inner(f);
    };
    Measurements m = measure(sweep(0.1L, 10, 64, true), true, 1, 3, at);
    EXPECT_FALSE(m.peakGainDb.has_value());
    EXPECT_FALSE(m.upperEdge.has_value());
}

// k·s / (R·s² + s + R): a parallel LC (L = C = 1) fed through R, times k > 1, peaks at
// 20·log10(k) at w = 1 and crosses 0 dB where w / (1 - w²) = ±X0, X0 = R / sqrt(k² - 1):
// at (∓1 + sqrt(1 + 4·X0²)) / (2·X0), 1/X0 apart, both between two points of the sweep.
TEST(Measurements, TwoUnityCrossingsBetweenTwoPointsAreImpliedByThePeakAcrossTheLevel) {
    const Real r = 10;
    for (Real apart : {1e-2L, 1e-3L, 1e-4L, 1e-5L, 1e-6L}) {
        // x0 from k as rounded ((k - 1) is exact), on which the crossings hang by 1/(k² - 1)
        const Real k = std::sqrt(1 + apart * r * apart * r), x0 = r / std::sqrt((k - 1) * (k + 1));
        const Real root = std::sqrt(1 + 4 * x0 * x0);
        const Real low = (root - 1) / (2 * x0), high = (root + 1) / (2 * x0);
        const Rational h{{0, k}, {r, 1, r}};
        // The gain's slope at the crossings falls with their distance: the rounding of the
        // gain moves them by about 1e-21 / apart.
        const Real tolerance = std::max(1e-17L, 1e-21L / apart);
        for (int segments : {64, 320, 640}) {
            Measurements m = measure(sweep(0.13L, 10, segments, true), true, 1, 3, h.at());
            ASSERT_EQ(m.unityCrossings.size(), 2u) << double(apart) << " " << segments;
            EXPECT_LE(std::fabs(m.unityCrossings[0] - low), tolerance) << double(apart) << " " << segments;
            EXPECT_LE(std::fabs(m.unityCrossings[1] - high), tolerance) << double(apart) << " " << segments;
            expectRelative(m.unityGainFrequency, low, tolerance);
        }
    }
}

// (s² + 1) / (s² + s/Q + 1): a notch 1e-4 wide at w = 1, between two points of the sweep.
// The gain peaks at the range's top, 10; its -3 dB level is met going down at the notch's
// upper side, where (1 - w²)² (1 - g²) = g² w² / Q², g² = |H(10j)|² / 10^0.3: at
// w = (a + sqrt(a² + 4)) / 2 with a = g / (Q·sqrt(1 - g²)).
TEST(Measurements, ABandEdgeInsideADipBetweenTwoPointsIsFound) {
    const Real q = 1e4L;
    const Rational h{{1, 0, 1}, {1, 1 / q, 1}};
    const C top = Rational::poly(h.n, C(0, 10)) / Rational::poly(h.d, C(0, 10));
    const Real g2 = std::norm(top) / std::pow(10.0L, 0.3L), a = std::sqrt(g2) / (q * std::sqrt(1 - g2));
    for (int segments : {64, 320, 640}) {
        Measurements m = measure(sweep(0.13L, 10, segments, true), true, 1, 3, h.at());
        expectRelative(m.peakFrequency, 10, 0);
        expectRelative(m.lowerEdge, (a + std::sqrt(a * a + 4)) / 2, 1e-16L);
        EXPECT_FALSE(m.upperEdge.has_value());
    }
}

// 1 / (s² + s/Q + 1) with Q = 2 peaks above its DC gain: 3 dB below the start (DC) it
// meets |H|² = 1/2 at x² = 1 - 1/(2Q²) + sqrt((1 - 1/(2Q²))² + 1); below 0 dB by 3 dB the
// same for a DC gain of 1; below the peak elsewhere.
TEST(Measurements, TheLevelFromTheStartOrFromZeroDbGivesTheLowPassEdgeOfItsPassband) {
    const Real q = 2, c = 1 - 1 / (2 * q * q), target = std::pow(10.0L, -0.3L);  // |H|² there
    // (1 - x²)² + x²/Q² = 1/target: x⁴ - 2c·x² + 1 - 1/target = 0.
    const Real x = std::sqrt(c + std::sqrt(c * c - 1 + 1 / target));
    const Rational h{{1}, {1, 1 / q, 1}};
    for (LevelFrom from : {LevelFrom::start, LevelFrom::absolute}) {
        // From 1e-9 the start's gain is 1 to the last bits.
        Measurements m = measure(sweep(1e-9L, 10, 640, true), true, 1, 3, h.at(), from);
        EXPECT_FALSE(m.lowerEdge.has_value());
        expectRelative(m.upperEdge, x, 1e-16L);
    }
    Measurements peak = measure(sweep(1e-9L, 10, 640, true), true, 1, 3, h.at());
    EXPECT_TRUE(peak.lowerEdge.has_value());
    // Below 0 dB by 3 dB, a gain of 2 (6 dB) meets the level further out than from its start.
    const Rational twice{{2}, {1, 1 / q, 1}};
    Measurements absolute = measure(sweep(1e-9L, 10, 640, true), true, 1, 3, twice.at(), LevelFrom::absolute);
    ASSERT_TRUE(absolute.upperEdge.has_value());
    EXPECT_GT(*absolute.upperEdge, x);
    EXPECT_LE(std::fabs(std::norm(Rational::poly(twice.n, C(0, *absolute.upperEdge)) /
                                  Rational::poly(twice.d, C(0, *absolute.upperEdge))) - target), 1e-17L);
}

// (s² + s/100 + 1) / (s² + s + 1): its deepest point at w = 1, -40 dB; a low-pass has none.
TEST(Measurements, TheNotchIsTheDeepestInteriorMinimum) {
    const Rational h{{1, 0.01L, 1}, {1, 1, 1}};
    for (int segments : {64, 320}) {
        Measurements m = measure(sweep(0.13L, 10, segments, true), true, 1, 3, h.at());
        expectRelative(m.notchFrequency, 1, 1e-9L);  // the minimum is flat: its place is known to sqrt(eps)
        expectRelative(m.notchDb, -40, 1e-17L);
    }
    EXPECT_FALSE(measure(sweep(0.13L, 10, 64, true), true, 1, 3, butterworth5().at()).notchFrequency.has_value());
}

// A dip at w = 1 and a peak 2.4e-4 above it, both inside one step even at 640 segments
// (the trap and inverted-trap sections of tests/e2e/test_hidden_extrema.py): the slopes at
// the step's ends show neither.  Given the response's roots, both 0 dB crossings around
// the peak are found; from the samples alone, none.
TEST(Measurements, BothCrossingsOfAPeakHiddenBesideADipInOneStepAreFoundFromTheRoots) {
    const Real ra = 1.0L / 8192, rt = 1.0L / (1 << 20), ru = rt, lc = 1 - 1.0L / 4096;
    auto times = [](const std::vector<Real>& p, const std::vector<Real>& q) {
        std::vector<Real> r(p.size() + q.size() - 1);
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
        return r;
    };
    const std::vector<std::vector<Real>> zeros = {{1, rt, 1}, {1, (ra + ru) * lc, lc * lc}},
                                         poles = {{1, ra + rt, 1}, {1, ru * lc, lc * lc}};
    const Rational h{times({0.5L}, times(zeros[0], zeros[1])), times(poles[0], poles[1])};
    std::vector<numeric::Complex> roots;
    for (const auto* list : {&zeros, &poles})
        for (const auto& q : *list) {
            // a·s² + b·s + 1 = 0: s = (-b ± j·sqrt(4a - b²)) / 2a
            const Real a = q[2], b = q[1], im = std::sqrt(4 * a - b * b) / (2 * a);
            roots.push_back({-b / (2 * a), im});
            roots.push_back({-b / (2 * a), -im});
        }
    auto gain2 = [&](Real w) { return std::norm(Rational::poly(h.n, C(0, w)) / Rational::poly(h.d, C(0, w))); };
    auto bisect = [&](Real below, Real above) {  // |H|² = 1 between, below 1 at `below`
        for (int k = 0; k < 200; ++k) {
            const Real mid = (below + above) / 2;
            if (mid == below || mid == above) break;
            (gain2(mid) < 1 ? below : above) = mid;
        }
        return below;
    };
    const Real peak = 1 / lc;
    const Real low = bisect(1, peak), high = bisect(1.001L, peak);
    for (int segments : {64, 640}) {
        Measurements m = measure(sweep(0.13L, 10, segments, true), true, 1, 3, h.at(), LevelFrom::peak, roots);
        ASSERT_EQ(m.unityCrossings.size(), 2u) << segments;
        EXPECT_LE(std::fabs(m.unityCrossings[0] - low), 1e-18L) << segments;
        EXPECT_LE(std::fabs(m.unityCrossings[1] - high), 1e-18L) << segments;
        EXPECT_GT(*m.peakGainDb, 30);
        EXPECT_TRUE(measure(sweep(0.13L, 10, segments, true), true, 1, 3, h.at()).unityCrossings.empty());
    }
}
