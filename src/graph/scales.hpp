#pragma once
// Every conversion between complex values, gains, phases, frequencies, point indices and
// pixels, and the scale coefficients set up at each redraw.  Call these inside
// platform::withFpTraps: they are the program's own arithmetic.
#include <cstdint>
#include <vector>

#include "graph/analysis_settings.hpp"
#include "numeric/complex.hpp"
#include "response/point_solve.hpp"

namespace graph {

// The FPU's conversion: nearest integer, a tie to the even neighbour, a 32-bit result.
// A value beyond the 32-bit range raises the invalid operation, as the FPU does.
std::int32_t nearestInteger(Real v);
// Pixel coordinates take the low 16 bits of the nearest integer.
int pixel(Real v);

Real gainDb(Real re, Real im);
inline Real gainDb(numeric::Complex v) { return gainDb(v.re, v.im); }
// In [-180, 180): -1 + j0 is -180, never +180.
Real phaseDegrees(Real re, Real im);
inline Real phaseDegrees(numeric::Complex v) { return phaseDegrees(v.re, v.im); }

// At every redraw: a non-positive limit turns the axis linear for good, then the gain,
// point and frequency coefficients for the axis in force.
void setUpScales(PlotState& plot, AnalysisSettings& settings, const ScreenLayout& layout);
// Once per menu run: +180 degrees at the top, 0 in the middle, -180 at the bottom.
void setUpPhaseScale(PlotState& plot, const ScreenLayout& layout);

// The points' frequencies as the scales set them up; pointFrequency reads them.
response::PointGrid pointGrid(const PlotState& plot, const AnalysisSettings& settings);
Real pointFrequency(const PlotState& plot, const AnalysisSettings& settings, int point);
int frequencyX(const PlotState& plot, const AnalysisSettings& settings, Real frequency);
int pointX(Real pixelsPerPoint, int point);
int gainY(const PlotState& plot, Real gain);  // held within -4000..5000
int cursorGainY(const PlotState& plot, const ScreenLayout& layout, Real gain);  // held within 0..H
int phaseY(const PlotState& plot, Real degrees);

// The frequency of every point 0..segmentCount of the sweep the settings describe, and
// whether its axis is logarithmic (a non-positive limit makes it linear, as at a redraw).
struct SweepAxis {
    std::vector<Real> frequencies;
    bool logarithmic = true;
};
SweepAxis sweepAxis(const AnalysisSettings& settings, const ScreenLayout& layout);

inline int plotWidth(const ScreenLayout& l) { return l.plotRight - l.plotLeft; }
inline int plotHeight(const ScreenLayout& l) { return l.plotBottom - l.plotTop; }

}  // namespace graph
