/*
 * Turns solved sweep points into group delay and continuous phase, and chooses the scales to plot
 * them on. The points handed to followResponse must already have their values and slopes in the
 * store. Its degrees and delays suit phaseScaleFor and delayScaleFor, whose result scaleY maps to
 * pixels and applyPhaseScale writes into the plot state.
 */
#include "graph/response_curves.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/group_delay.hpp"
#include "graph/scales.hpp"
#include "numeric/derivative.hpp"
#include "platform/program_end.hpp"

namespace graph {

Real pointOmega(const Workspace& ws, int point) {
    Real f = pointFrequency(ws.plot, ws.settings, point);
    return ws.settings.frequencyInHertz ? f * 2 * numeric::pi : f;
}

ResponseCurves followResponse(Workspace& ws, const std::vector<int>& points) {
    ResponseCurves out;
    const int variable = ws.plot.outputVariable, node = ws.settings.outputNode;
    const analysis::PhaseRefiner refine = [&](Real omega) -> std::optional<analysis::PhaseSample> {
        auto r = numeric::solveNodeWithSlope(ws.circuit, ws.ota, {0, omega}, ws.storage, node);
        if (!r) return std::nullopt;
        return analysis::PhaseSample{omega, r->value, r->slope};
    };
    // One follower goes through the points in order, so each phase continues from those before it;
    // shuffled points would give another curve.
    analysis::PhaseFollower follower;
    for (int i : points) {
        const numeric::Complex v = ws.store.value(i, variable), d = ws.store.slope(i, variable);
        platform::withFpTraps([&] {
            out.degrees.push_back(analysis::followPhase(follower, {pointOmega(ws, i), v, d}, &refine));
            out.delays.push_back(analysis::groupDelay(v, d));
        });
        out.points.push_back(i);
    }
    return out;
}

namespace {

struct Range {
    Real low = 0, high = 0;
    bool any = false;
};

Range rangeOf(const std::vector<Real>& values) {
    Range r;
    for (Real v : values) {
        // The NaN of a point whose value is 0 must not reach the limits.
        if (!std::isfinite(v)) continue;
        if (!r.any) r = {v, v, true};
        r.low = std::min(r.low, v);
        r.high = std::max(r.high, v);
    }
    return r;
}

}  // namespace

ValueScale phaseScaleFor(const std::vector<Real>& degrees) {
    return platform::withFpTraps([&] {
        Range r = rangeOf(degrees);
        if (!r.any) return ValueScale{180, -180, 90};
        Real step = 90;
        while ((r.high - r.low) / step > 8) step *= 2;
        // For phases from -170 to 20 the step is 90 and the limits round out to 90 and -180; that
        // is only 270 high, so the loop below raises the top to 180.
        ValueScale s{std::ceil(r.high / step) * step, std::floor(r.low / step) * step, step};
        if (s.top == s.bottom) s.top += step;
        // At least a whole turn: widen by steps, alternately above and below.
        for (bool up = true; s.top - s.bottom < 360; up = !up) {
            if (up) s.top += step;
            else s.bottom -= step;
        }
        return s;
    });
}

ValueScale delayScaleFor(const std::vector<Real>& delays) {
    return platform::withFpTraps([&] {
        Range r = rangeOf(delays);
        // Zero stays within the limits even when the delays are all positive or all negative.
        Real low = std::min<Real>(0, r.any ? r.low : 0), high = r.any ? std::max<Real>(r.high, 0) : 1;
        Real span = high - low;
        if (!(span > 0) || !std::isfinite(span)) span = high != 0 ? std::fabs(high) : 1;
        // Four to ten lines over the span.
        const Real base = std::pow(10.0L, std::floor(std::log10(span / 4)));
        // The span is 4 to 40 times the base, so a factor of 5 is enough. For a span of 3 the base
        // is 0.1; 30 and then 15 lines are too many, and a step of 0.5 leaves 6.
        Real step = base;
        for (Real m : {2, 5})
            if (span / step > 10) step = m * base;
        ValueScale s{std::ceil(high / step) * step, std::floor(low / step) * step, step};
        if (s.top <= s.bottom) s.top = s.bottom + step;
        return s;
    });
}

int scaleY(const ValueScale& scale, int height, Real value) {
    return platform::withFpTraps([&] {
        Real y = (scale.top - value) / (scale.top - scale.bottom) * height;
        // Held before the conversion, as a value far off the scale might not fit an int.
        if (y > 5000) return 5000;
        if (y < -4000) return -4000;
        return int(nearestInteger(y));
    });
}

void applyPhaseScale(PlotState& plot, const ScreenLayout& layout, const ValueScale& scale) {
    platform::withFpTraps([&] {
        // Negative, since y grows downwards. The offset below then puts scale.top at y = 0: over
        // 360 pixels from 180 to -180 the slope is -1 and zero degrees falls at 180.
        plot.yPerDegree = Real(layout.plotTop - layout.plotBottom) / (scale.top - scale.bottom);
        plot.yAtZeroDegrees = -plot.yPerDegree * scale.top;
    });
    plot.phaseScaleFollows = true;
}

}  // namespace graph
