#pragma once
// Group delay and continuous phase of a node's response on the jω axis, from its value V
// and its exact derivative V' = dV/ds (numeric/derivative.hpp).  Along s = jω,
// d(ln V)/dω = j·V'/V, so the phase's slope dφ/dω is Re(V'/V) and the group delay
// τ = -dφ/dω is -Re(V'/V), in seconds with ω in rad/s whatever unit an axis shows.
#include <functional>
#include <optional>

#include "numeric/complex.hpp"

namespace analysis {

// -Re(V'/V) in seconds; a quiet NaN where V is exactly 0 (a zero of transmission lies
// on the point, where the delay has no value), never a silent 0.
Real groupDelay(numeric::Complex v, numeric::Complex slope);

// The principal phase in degrees, in (-180, 180].
Real principalDegrees(numeric::Complex v);
// The branch of a principal phase (degrees) nearest to a predicted continuous one.
Real nearestBranch(Real principal, Real predicted);

// Follows the phase along a sweep without jumps: the principal value at the first
// point, then at each next point the branch that the exact slopes at both ends predict
// (the trapezoid of dφ/dω, over ln ω when both frequencies are positive, where the
// phase of a rational response is smoothest, else over ω).  Where the slopes do not
// vouch for the prediction (slopes far apart over the step, a principal value far from
// the prediction), the refiner solves the circuit half way and the step is taken in
// two, down to a 4096th of it.  A zero on the jω
// axis turns the phase by half a turn that no slope foretells: when the prediction
// still lands about half way between two branches, the gain's slopes decide, a dip
// between the points stepping the phase up as a zero just inside the left half plane
// does, a peak stepping it down as a pole does.
struct PhaseFollower {
    bool started = false;
    Real omega = 0;      // rad/s, of the last point with a phase
    Real degrees = 0;    // its continuous phase
    Real slope = 0;      // its dφ/dω, degrees per rad/s
    Real gainSlope = 0;  // its d(ln |V|)/dω
};
struct PhaseSample {
    Real omega;                   // rad/s
    numeric::Complex v, slope;    // V and dV/ds at s = jω
};
// The node's sample at another ω, or nothing (a singular circuit there).
using PhaseRefiner = std::function<std::optional<PhaseSample>(Real omega)>;
// The continuous phase in degrees at the next point, or a quiet NaN where V is exactly 0:
// that point is passed over and the next predicted from the last one.  Without a refiner
// the branches rest on the points alone.
Real followPhase(PhaseFollower& follower, const PhaseSample& point, const PhaseRefiner* refine = nullptr);

}  // namespace analysis
