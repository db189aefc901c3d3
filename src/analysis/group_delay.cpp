#include "analysis/group_delay.hpp"

#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr Real degreesPerRadian = 57.2957795130823208767981548141051703L;
constexpr Real quietNaN = std::numeric_limits<Real>::quiet_NaN();

// V'/V by Smith's division: no square of a part, so neither a tiny nor a huge V
// overflows or underflows on the way to a quotient that itself is representable.
numeric::Complex ratio(numeric::Complex num, numeric::Complex den) {
    if (std::fabs(den.re) >= std::fabs(den.im)) {
        Real r = den.im / den.re, d = den.re + den.im * r;
        return {(num.re + num.im * r) / d, (num.im - num.re * r) / d};
    }
    Real r = den.re / den.im, d = den.re * r + den.im;
    return {(num.re * r + num.im) / d, (num.im * r - num.re) / d};
}

bool isZero(numeric::Complex v) { return v.re == 0 && v.im == 0; }

}  // namespace

Real groupDelay(numeric::Complex v, numeric::Complex slope) {
    return isZero(v) ? quietNaN : -ratio(slope, v).re;
}

Real principalDegrees(numeric::Complex v) { return std::atan2(v.im, v.re) * degreesPerRadian; }

Real nearestBranch(Real principal, Real predicted) {
    return principal + 360 * std::nearbyint((predicted - principal) / 360);
}

namespace {

// What the follower keeps of a point, before its branch is known.
PhaseFollower pointOf(const PhaseSample& p) {
    // Along jω, d(ln V)/dω = j·q with q = V'/V: the phase's slope is Re q (radians per
    // rad/s), the gain's -Im q (nepers per rad/s).
    const numeric::Complex q = ratio(p.slope, p.v);
    return {true, p.omega, principalDegrees(p.v), q.re * degreesPerRadian, -q.im};
}

// Halvings of one step, down to where the two ends meet in the arithmetic: a zero 1e-9
// from the axis between two points of a coarse sweep is reached in some thirty, each
// costing a solve on the one side that holds it.  The budget bounds the solves of one step.
constexpr int deepest = 64;
constexpr int budgetPerStep = 512;

// From the follower's point to the next, halving the step where the slopes do not
// vouch for a prediction within a quarter turn.
void advance(PhaseFollower& f, PhaseFollower next, const PhaseRefiner* refine, int depth, int& budget) {
    const bool logarithmic = f.omega > 0 && next.omega > 0;
    const Real du = logarithmic ? std::log(next.omega / f.omega) : next.omega - f.omega;
    const Real g0 = logarithmic ? f.omega * f.slope : f.slope, g1 = logarithmic ? next.omega * next.slope : next.slope;
    Real predicted = f.degrees + (g0 + g1) / 2 * du;
    Real degrees = nearestBranch(next.degrees, predicted);
    // The gain turning between the points by more than its slopes let pass smoothly: a
    // zero or a pole close to the axis, which may turn the phase by whole turns that
    // the principal values cannot show (a double zero on the axis).
    const bool dip = f.gainSlope < 0 && next.gainSlope > 0, peak = f.gainSlope > 0 && next.gainSlope < 0;
    const Real width = next.omega - f.omega;
    const bool sharp = (dip || peak) && (std::fabs(f.gainSlope) + std::fabs(next.gainSlope)) * width > 2;
    const bool unsure = std::fabs(degrees - predicted) > 45 || std::fabs((g1 - g0) * du) > 90 || sharp;
    if (unsure && refine && depth < deepest && budget > 0) {
        const Real middle = logarithmic ? std::sqrt(f.omega * next.omega) : (f.omega + next.omega) / 2;
        if (middle != f.omega && middle != next.omega) {
            --budget;
            if (auto m = (*refine)(middle); m && !isZero(m->v)) {
                advance(f, pointOf(*m), refine, depth + 1, budget);
                advance(f, next, refine, depth + 1, budget);
                return;
            }
        }
    }
    // What no halving resolved: a zero or a pole on the axis (or too close to it for the
    // arithmetic) between the points.  Of order m, the gain's slope there is about
    // m/(ω - ω0), so m = width / (1/|slope before| + 1/|slope after|); a zero's dip turns
    // the phase up by m half turns, a pole's peak down, as one just inside the left half
    // plane does.
    if (sharp) {
        const Real order = std::nearbyint(width / (1 / std::fabs(f.gainSlope) + 1 / std::fabs(next.gainSlope)));
        if (order >= 1) {
            predicted = f.degrees + (dip ? 180 : -180) * order;
            degrees = nearestBranch(next.degrees, predicted);
        }
    } else if (std::fabs(degrees - predicted) > 90) {
        // Half a turn from the prediction, give or take a quarter, with no sharp turn of
        // the gain: the gain's slopes still say which way.
        if (dip && degrees < predicted) degrees += 360;
        if (peak && degrees > predicted) degrees -= 360;
    }
    f = next;
    f.degrees = degrees;
}

}  // namespace

Real followPhase(PhaseFollower& f, const PhaseSample& p, const PhaseRefiner* refine) {
    if (isZero(p.v)) return quietNaN;
    if (!f.started) f = pointOf(p);
    else {
        int budget = budgetPerStep;
        advance(f, pointOf(p), refine, 0, budget);
    }
    return f.degrees;
}

}  // namespace analysis
