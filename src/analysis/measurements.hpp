#pragma once
// Measurements of one node's response over a sweep range: the peak, the band edges a
// level below it, the crossings of 0 dB and of -180 degrees, and the margins.  Each is
// bracketed by the sweep's points and then found on the response itself, to the last
// bits of the 80-bit arithmetic, whatever the sweep's density.
#include <functional>
#include <optional>
#include <vector>

#include "numeric/complex.hpp"

namespace analysis {

// The response at a frequency f of the axis (rad/s or Hz): the node's voltage and its
// derivative with respect to f.  Nothing when the circuit is singular there.
struct Response {
    numeric::Complex v, dv;
};
using ResponseAt = std::function<std::optional<Response>(Real f)>;

// Where the band edges' level is measured from: levelDb below the peak, below the gain
// at the sweep's first point (a low-pass's passband), or below 0 dB.
enum class LevelFrom { peak, start, absolute };

struct Measurements {
    std::optional<Real> peakGainDb, peakFrequency;
    // The deepest minimum inside the range, found on the response as the peak is; absent
    // where the gain has none between the range's ends.
    std::optional<Real> notchFrequency, notchDb;
    std::optional<Real> lowerEdge, upperEdge, bandwidth, centreFrequency, q;
    std::optional<Real> unityGainFrequency, phaseCrossoverFrequency, phaseMarginDegrees, gainMarginDb;
    std::vector<Real> unityCrossings;  // every 0 dB crossing in the range, low to high
    Real levelDb = 3;
};

// frequencies: the sweep's points in increasing order (at least two); on a logarithmic
// axis the centre is the geometric mean of the edges, on a linear one the arithmetic.
// radiansPerUnit: 1 for an axis in rad/s, 2·pi for one in hertz.  The phase is followed
// continuously from its principal value at the first point, as the delay curve follows
// it.  A point of the sweep where the circuit is singular leaves everything absent.
// The edges are the crossings of the level nearest the peak on either side.
// roots: the response's poles and zeros (rad/s) where they are known.  A step of the
// sweep beside which one lies closer to the axis than the step is wide may hold a dip
// and a peak that the slopes at its ends do not show; there every extremum of the gain
// is found by its root, so that no crossing between them is lost.
Measurements measure(const std::vector<Real>& frequencies, bool logarithmicAxis, Real radiansPerUnit, Real levelDb,
                     const ResponseAt& at, LevelFrom from = LevelFrom::peak,
                     const std::vector<numeric::Complex>& roots = {});

// Gain in dB, its derivative with respect to f, and the phase's derivative in degrees
// per unit of f, of a response.
Real responseDb(const Response& r);
Real responseDbSlope(const Response& r);
Real responsePhaseSlope(const Response& r);

}  // namespace analysis
