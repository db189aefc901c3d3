#pragma once
// The output node's group delay and continuous phase along the points of a sweep, from
// the values and slopes of the curve store, and the scales they are drawn on.
#include <vector>

#include "graph/workspace.hpp"

namespace graph {

// The point's ω in rad/s, whatever unit the axis shows.  Inside the traps.
Real pointOmega(const Workspace& ws, int point);

struct ResponseCurves {
    std::vector<int> points;    // in sweep order, each with its slopes in the store
    std::vector<Real> degrees;  // continuous phase, a quiet NaN where the value is 0
    std::vector<Real> delays;   // group delay in seconds, a quiet NaN where the value is 0
};
// Follows the phase from the first point on; a step the slopes do not vouch for is
// refined by solving between the points (with the workspace's own system, the store
// left as it is).
ResponseCurves followResponse(Workspace& ws, const std::vector<int>& points);

// A vertical scale of its own: top at y = 0, bottom at y = H, lines every step.
struct ValueScale {
    Real top = 1, bottom = 0, step = 1;
};
// The continuous phase: multiples of 90 degrees (more for long turns), at least a whole
// turn high, so that a flat phase is not blown up.
ValueScale phaseScaleFor(const std::vector<Real>& degrees);
// The delay: steps of 1, 2 or 5 times a power of ten, from 0 or below it.
ValueScale delayScaleFor(const std::vector<Real>& delays);
// The y of a value, held within -4000..5000 as gainY holds a gain.
int scaleY(const ValueScale& scale, int height, Real value);
// The phase mapping of the plot state for the scale (phaseY then follows it).
void applyPhaseScale(PlotState& plot, const ScreenLayout& layout, const ValueScale& scale);

}  // namespace graph
