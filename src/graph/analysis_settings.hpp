#pragma once
// The settings that outlive any one circuit, the reference curve, the screen layout
// fixed at start-up, and the plot state of one menu run.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/measurements.hpp"
#include "numeric/complex.hpp"
#include "numeric/engine.hpp"
#include "platform/cp437.hpp"
#include "response/curve_store.hpp"

namespace graph {

struct AnalysisSettings {
    bool frequencyInHertz = false;
    bool linearScale = false;
    int resolution = 2;
    Real startFrequency = 0.2L;
    Real endFrequency = 5.0L;
    Real maxGainDb = 10;
    Real minGainDb = -60;
    int outputNode = 1;
    int segmentCount = 320;
    // A scripted run's points as asked (--points, a deck's .ac): any count, never lowered
    // to what memory holds (a store that does not fit is an error instead).
    bool pointsExact = false;
    bool phaseCurvesOn = true;
    bool gridOn = true;
    Real measureLevelDb = 3;  // how far below the peak the band edges lie
    analysis::LevelFrom measureLevelFrom = analysis::LevelFrom::peak;  // or below the start, or 0 dB
    // Beyond the classic graph, each off at start: the group-delay curve (key D), the
    // continuous phase in place of the wrapped one (U), the values along the axes and the
    // legend (L).
    bool delayCurveOn = false;
    bool continuousPhaseOn = false;
    bool valueLabelsOn = false;
    // The output noise density (key W), and what the noise analysis takes where the deck
    // does not say: the input source's element (0: the deck's .noise source, else the
    // first independent source) and a temperature in °C (else the deck's .temp, or 27).
    bool noiseCurveOn = false;
    int noiseInput = 0;
    bool noiseTemperatureGiven = false;
    Real noiseCelsius = 27;
    Real noiseFrequency = 1;  // where the menu's W lists the shares last, in rad/s
    // Which engine solves the sweeps (--solver): by the work each takes, unless forced.
    numeric::SolverChoice solver = numeric::SolverChoice::automatic;
};

// The delay and the continuous phase need the slopes of the points.
inline bool slopesWanted(const AnalysisSettings& s) { return s.delayCurveOn || s.continuousPhaseOn; }

// Indexed by frequencyInHertz.
inline std::string_view unitName(bool frequencyInHertz) { return frequencyInHertz ? "Hz" : "rad/s"; }

struct ReferenceCurve {
    bool referencePresent = false;
    std::vector<numeric::Complex> referenceCurve = std::vector<numeric::Complex>(response::maxPoints);  // by point
    int referenceLastPoint = 0;
    int referenceResolution = 1;
    Real referencePixelsPerPoint = 0;
    int referenceOutputNode = 0;
    int referenceNodeCount = 0;  // of the circuit it was saved from, whose node kind its label names
    std::string referenceNetlistName;
};

// Measured once at start-up from the graphics device.
struct ScreenLayout {
    int graphMode = 0;
    int plotLeft = 0;
    int plotRight = 0;
    int plotTop = 0;
    int plotBottom = 0;
    int readoutX = 8;
    int readoutY = 0;
    int curveColour = 3;
    int gridColour = 2;
    int accentColour = 1;
    int delayColour = 1;  // the group-delay curve and its scale
    int envelopeColour = 1;  // the Monte Carlo envelope
    int noiseColour = 1;     // the output noise density and its scale
};

// The spread of a Monte Carlo analysis over the sweep it was made for, drawn around the
// output's curve while the graph shows that same sweep, until it is cleared; with the
// answers it was made with, the defaults of the next one.
struct Envelope {
    bool present = false;
    Real startFrequency = 0, endFrequency = 0;
    int segmentCount = 0, outputNode = 0;
    bool linearScale = false, frequencyInHertz = false;
    std::vector<Real> minDb, maxDb, p05Db, p95Db;  // per point; NaN where no run solved
    std::string tolerances;  // as typed
    bool gaussian = false;
    int runs = 100;
    int seed = 1;
};

struct PlotState {
    int outputVariable = 0;
    int lastDrawnPoint = -1;  // -1: no point drawn since the store was allocated
    Real pixelsPerPoint = 0;
    Real xPerUnit = 0, xAtZero = 0;
    Real pointsPerUnit = 0, pointAtZero = 0;
    Real yPerDb = 0, yAtZeroDb = 0;
    Real yPerDegree = 0, yAtZeroDegrees = 0;
    bool phaseScaleFollows = false;  // the phase scale is the continuous phase's, not the classic one
    // Further nodes drawn beside the output node, each in a colour of its own: their
    // node numbers and variables.
    std::vector<int> moreNodes, moreVariables;
    Envelope envelope;
};

}  // namespace graph
