#include "graph/scales.hpp"

#include <cfenv>
#include <cmath>

namespace graph {

std::int32_t nearestInteger(Real v) {
    long r = std::lrintl(v);  // raises invalid itself beyond 64 bits
    if (r < INT32_MIN || r > INT32_MAX) {
        std::feraiseexcept(FE_INVALID);
        return INT32_MIN;  // the FPU's integer indefinite
    }
    return static_cast<std::int32_t>(r);
}

int pixel(Real v) { return static_cast<std::int16_t>(nearestInteger(v)); }

namespace {
// A zero (or nearly zero) real part counts as a tiny positive one, so that a zero value
// is -380 dB and phase 0 instead of a fault.
Real flooredReal(Real re) { return std::fabs(re) < 1e-19L ? 1e-19L : re; }
}  // namespace

Real gainDb(Real re, Real im) {
    re = flooredReal(re);
    return std::log(re * re + im * im) * 4.34294481903252L;
}

Real phaseDegrees(Real re, Real im) {
    re = flooredReal(re);
    Real p = std::atan(im / re) * 180 / numeric::pi;
    if (re < 0) {
        if (im > 0) p += 180;
        else p -= 180;
    }
    // Just below +180 the sum can round up to 180 itself: that angle is -180.
    if (p >= 180) p -= 360;
    return p;
}

void setUpPhaseScale(PlotState& plot, const ScreenLayout& layout) {
    plot.yPerDegree = Real(layout.plotTop - layout.plotBottom) / 360;
    plot.yAtZeroDegrees = -plot.yPerDegree * 180;
}

void setUpScales(PlotState& plot, AnalysisSettings& s, const ScreenLayout& layout) {
    if (s.startFrequency <= 0 || s.endFrequency <= 0) s.linearScale = true;

    // Equal gain limits give no scale at all: the previous gain scale is kept.
    Real gainRange = s.maxGainDb - s.minGainDb;
    if (gainRange != 0) {
        plot.yPerDb = Real(layout.plotTop - layout.plotBottom) / gainRange;
        plot.yAtZeroDb = Real(layout.plotBottom - layout.plotTop) - plot.yPerDb * s.minGainDb;
    }

    // A deck's sweep of one point has no segments (scripted runs only).
    plot.pixelsPerPoint = s.segmentCount == 0 ? 0 : Real(plotWidth(layout)) / s.segmentCount;

    Real start = s.startFrequency, end = s.endFrequency;
    Real span = s.linearScale ? end - start : std::log(end / start);
    if (span == 0) {
        // A closed frequency range: every point lies at the start frequency (the limit
        // of a sweep whose range shrinks to nothing); pointFrequency knows this case.
        plot.xPerUnit = plot.xAtZero = 0;
        plot.pointsPerUnit = plot.pointAtZero = 0;
        return;
    }
    Real origin = s.linearScale ? start : std::log(start);
    plot.xPerUnit = plotWidth(layout) / span;
    plot.xAtZero = -plot.xPerUnit * origin;
    plot.pointsPerUnit = s.segmentCount / span;
    plot.pointAtZero = -plot.pointsPerUnit * origin;
}

response::PointGrid pointGrid(const PlotState& plot, const AnalysisSettings& s) {
    return {s.segmentCount, s.startFrequency, s.linearScale, s.frequencyInHertz, plot.pointsPerUnit, plot.pointAtZero};
}

Real pointFrequency(const PlotState& plot, const AnalysisSettings& s, int point) {
    return response::pointFrequency(pointGrid(plot, s), point);
}

SweepAxis sweepAxis(const AnalysisSettings& settings, const ScreenLayout& layout) {
    AnalysisSettings s = settings;
    PlotState plot;
    SweepAxis axis;
    setUpScales(plot, s, layout);
    axis.logarithmic = !s.linearScale;
    for (int k = 0; k <= s.segmentCount; ++k) axis.frequencies.push_back(pointFrequency(plot, s, k));
    return axis;
}

int frequencyX(const PlotState& plot, const AnalysisSettings& s, Real f) {
    Real u = s.linearScale ? f : std::log(f);
    return pixel(plot.xPerUnit * u + plot.xAtZero);
}

int pointX(Real pixelsPerPoint, int point) { return pixel(point * pixelsPerPoint); }

int gainY(const PlotState& plot, Real gain) {
    Real y = plot.yPerDb * gain + plot.yAtZeroDb;
    if (y > 5000) return 5000;
    if (y < -4000) return -4000;
    return pixel(y);
}

int cursorGainY(const PlotState& plot, const ScreenLayout& layout, Real gain) {
    Real y = plot.yPerDb * gain + plot.yAtZeroDb;
    int h = plotHeight(layout);
    if (y > h) return h;
    if (y < 0) return 0;
    return pixel(y);
}

int phaseY(const PlotState& plot, Real degrees) { return pixel(degrees * plot.yPerDegree + plot.yAtZeroDegrees); }

}  // namespace graph
