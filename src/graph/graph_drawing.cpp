#include "graph/graph_drawing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "graph/axis_labels.hpp"
#include "graph/cursor.hpp"
#include "graph/graph_commands.hpp"
#include "graph/scales.hpp"
#include "graph/noise_curve.hpp"
#include "graph/response_curves.hpp"
#include "graph/text_room.hpp"
#include "numeric/derivative.hpp"
#include "response/sweep.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "platform/program_end.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace graph {

namespace {

using platform::withFpTraps;

void labelAt(int x, int y, const std::string& text) { picture::outTextXY(x, y, text); }

// The classic labels; with the values along the axes (key L) these write the limits
// and units instead of the two gain limits, the two frequency limits and their units.
void drawLabels(const Workspace& ws) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    const int nodeCount = ws.circuit.nodeCount;
    if (!s.valueLabelsOn) {
        std::string t = shell::fixedText(s.maxGainDb, 7, 2);
        labelAt(l.plotLeft - picture::textWidth(t), l.plotTop, t);
        t = shell::fixedText(s.minGainDb, 7, 2);
        labelAt(l.plotLeft - picture::textWidth(t), l.plotBottom - 8, t);
        labelAt(l.plotLeft, l.plotBottom, shell::scientificText(s.startFrequency, 11));
        t = shell::scientificText(s.endFrequency, 11);
        labelAt(l.plotRight - picture::textWidth(t), l.plotBottom, t);
        t = "dB ";
        labelAt(l.plotLeft - picture::textWidth(t), (l.plotBottom + l.plotTop) / 2, t);
        t = std::string(unitName(s.frequencyInHertz));
        labelAt((l.plotRight + l.plotLeft - picture::textWidth(t)) / 2, l.plotBottom, t);
    }
    labelAt(0, 16, ws.netlist.name);
    labelAt(0, 24, shell::variableLabel(s.outputNode, nodeCount) + shell::intToText(s.outputNode));
    labelAt(0, l.plotBottom - 24, "R:" + shell::intToText(s.resolution));
    if (ws.reference.referencePresent) {
        const auto& r = ws.reference;
        picture::setColour(l.accentColour);
        labelAt(0, 40, r.referenceNetlistName);
        labelAt(0, 48, shell::variableLabel(r.referenceOutputNode, r.referenceNodeCount) +
                           shell::intToText(r.referenceOutputNode));
    }
}

// The room the classic texts on the left keep, which the values never cover.
void holdClassicTexts(const Workspace& ws, TextRoom& room) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    room.hold(0, 16, ws.netlist.name);
    room.hold(0, 24, shell::variableLabel(s.outputNode, ws.circuit.nodeCount) + shell::intToText(s.outputNode));
    room.hold(0, l.plotBottom - 24, "R:" + shell::intToText(s.resolution));
    if (ws.reference.referencePresent) {
        const auto& r = ws.reference;
        room.hold(0, 40, r.referenceNetlistName);
        room.hold(0, 48, shell::variableLabel(r.referenceOutputNode, r.referenceNodeCount) +
                             shell::intToText(r.referenceOutputNode));
    }
}

struct GridLine {
    int at;
    bool accent;
    Real value;  // the frequency or gain the line stands for
};

// The frequency step is the power of ten just below the span (on a logarithmic axis the
// start frequency when that is smaller), each decade line on a logarithmic axis raising
// it tenfold.  The first line's index and the decade test round as reals, so that a
// narrow range far from zero (where f / step is in the billions) cannot overflow an
// integer; a step too small to advance ends the lines.
void frequencyGridLines(const Workspace& ws, std::vector<GridLine>& lines) {
    const auto& s = ws.settings;
    withFpTraps([&] {
        Real start = s.startFrequency, end = s.endFrequency;
        Real s0 = end - start;
        if (!s.linearScale && start < end - start) s0 = start;
        if (!(s0 > 0)) return;
        Real step = std::pow(10.0L, Real(nearestInteger(std::log10(s0) - 0.499999L)));
        if (!(step > 0)) return;
        Real f = std::nearbyint(start / step + 0.5L) * step;
        while (f < end) {
            bool accent = false;
            if (!s.linearScale && std::nearbyint(f / step) == 10) {
                step *= 10;
                accent = true;
            }
            lines.push_back({frequencyX(ws.plot, s, f), accent, f});
            Real next = f + step;
            if (next == f) break;
            f = next;
        }
    });
}

// A gain range of 0 or below has no step: such a pass draws no gain lines.
void gainGridLines(const Workspace& ws, std::vector<GridLine>& lines) {
    const auto& s = ws.settings;
    withFpTraps([&] {
        Real range = s.maxGainDb - s.minGainDb;
        if (!(range > 0)) return;
        Real step = std::pow(10.0L, Real(nearestInteger(std::log10(range) - 0.5L)));
        if (!(step > 0)) return;
        Real g = std::nearbyint(s.minGainDb / step + 0.5L) * step;
        while (g < s.maxGainDb) {
            lines.push_back({gainY(ws.plot, g), false, g});
            Real next = g + step;
            if (next == g) break;
            g = next;
        }
    });
}

void drawGrid(const Workspace& ws, int width, int height) {
    const auto& l = ws.layout;
    std::vector<GridLine> frequencies, gains;
    frequencyGridLines(ws, frequencies);
    gainGridLines(ws, gains);
    picture::setLineStyle(picture::lineDotted, 0, 1);
    picture::setColour(l.gridColour);
    // Lines come in increasing x.  Over thousands of decades many fall on one column,
    // where the last one drawn covers the others dot for dot: only that one is drawn.
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const auto& f = frequencies[i];
        if (i + 1 < frequencies.size() && frequencies[i + 1].at == f.at) continue;
        if (f.accent) picture::setColour(l.accentColour);
        picture::line(f.at, 0, f.at, height);
        picture::setColour(l.gridColour);
    }
    for (const GridLine& g : gains) picture::line(0, g.at, width, g.at);
    picture::setLineStyle(picture::lineSolid, 0, 1);
}

// The previous point of one curve pair (gain solid, phase dotted).
struct Pen {
    int x = 0, yg = 0, yp = 0;
};

struct PointPixels {
    int yg, yp;
};

// degrees: the continuous phase in place of the wrapped one, when given.
void drawPoint(const Workspace& ws, int point, int x, numeric::Complex v, Pen& pen, const Real* degrees = nullptr) {
    PointPixels p = withFpTraps([&] {
        return PointPixels{gainY(ws.plot, gainDb(v)), phaseY(ws.plot, degrees ? *degrees : phaseDegrees(v))};
    });
    if (point > 0) {
        if (ws.settings.phaseCurvesOn) {
            picture::setLineStyle(picture::lineDotted, 0, 1);
            picture::line(pen.x, pen.yp, x, p.yp);
            picture::setLineStyle(picture::lineSolid, 0, 1);
        }
        picture::line(pen.x, pen.yg, x, p.yg);
    }
    pen = {x, p.yg, p.yp};
}

// The reference keeps the horizontal scale it was saved with; the vertical scales are
// the present ones.
void drawReference(const Workspace& ws) {
    const auto& r = ws.reference;
    picture::setColour(ws.layout.accentColour);
    const int step = std::max(r.referenceResolution, 1);
    Pen pen;
    for (int i = 0; i <= r.referenceLastPoint && i < static_cast<int>(r.referenceCurve.size()); i += step) {
        int x = withFpTraps([&] { return pointX(r.referencePixelsPerPoint, i); });
        drawPoint(ws, i, x, r.referenceCurve[i], pen);
    }
}

}  // namespace

namespace {

// A resolution below 1 would never advance: it counts as 1.
void drawCurrentCurves(Workspace& ws) {
    picture::setColour(ws.layout.curveColour);
    const int step = std::max(ws.settings.resolution, 1);
    Pen pen;
    // Each point is solved (on helpers, ahead of the drawing, when the work is worth it)
    // before it is drawn, and the pass stops at the first key.
    response::Sweep sweep = sweepOf(ws);
    response::passInOrder(sweep, step, [&](int i) {
        int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, i); });
        drawPoint(ws, i, x, ws.store.value(i, ws.plot.outputVariable), pen);
        ws.plot.lastDrawnPoint = i;
        return !platform::keyWaiting();
    });
}

}  // namespace

namespace {

// The points a pass draws, 0, resolution, 2·resolution, ..., each made ready, up to a
// waiting key.
std::vector<int> readyDrawnPoints(Workspace& ws) {
    std::vector<int> points;
    response::Sweep sweep = sweepOf(ws);
    response::passInOrder(sweep, std::max(ws.settings.resolution, 1), [&](int i) {
        points.push_back(i);
        return !platform::keyWaiting();
    });
    return points;
}

struct ExtraScales {
    ValueScale phase{180, -180, 90};
    ValueScale delay;
};

// The pass with the delay or the continuous phase: their scales follow the whole curve,
// so its points are solved before any of it is drawn.  The delay is a solid line in its
// own colour, broken where it has no value.
ExtraScales drawExtendedCurves(Workspace& ws) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    const std::vector<int> points = readyDrawnPoints(ws);
    const ResponseCurves rc = followResponse(ws, points);
    ExtraScales scales;
    if (s.continuousPhaseOn) {
        scales.phase = phaseScaleFor(rc.degrees);
        applyPhaseScale(ws.plot, l, scales.phase);
    }
    if (ws.reference.referencePresent) drawReference(ws);

    picture::setColour(l.curveColour);
    Pen pen;
    Real held = 0;  // a point without a phase keeps the one before
    for (std::size_t k = 0; k < points.size(); ++k) {
        const int i = points[k];
        int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, i); });
        if (std::isfinite(rc.degrees[k])) held = rc.degrees[k];
        drawPoint(ws, i, x, ws.store.value(i, ws.plot.outputVariable), pen, s.continuousPhaseOn ? &held : nullptr);
        ws.plot.lastDrawnPoint = i;
    }
    if (!s.delayCurveOn) return scales;
    scales.delay = delayScaleFor(rc.delays);
    picture::setColour(l.delayColour);
    bool pending = false;
    int px = 0, py = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (!std::isfinite(rc.delays[k])) {
            pending = false;
            continue;
        }
        int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, points[k]); });
        int y = scaleY(scales.delay, plotHeight(l), rc.delays[k]);
        if (pending) picture::line(px, py, x, y);
        pending = true;
        px = x, py = y;
    }
    return scales;
}

// A value of the delay's scale without the labels, in three significant digits; what is
// zero but for the sum of the steps that reached it shows as 0.
std::string valueText(Real v, Real span) {
    if (std::fabs(v) < 1e-9L * std::fabs(span)) v = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.3Lg", v);
    return text;
}

// One value along an axis: its text and the top left corner it is written at.
struct AxisText {
    int x, y;
    std::string text;
};

// Whether the texts, in their order along the axis, keep apart from one another; one
// above the other, two rows of the text screen apart, so that a column of values does
// not read as one block.
bool keepApart(const std::vector<AxisText>& texts) {
    const int rows = (picture::maxY() + 1) * 2 / 25;
    for (std::size_t k = 1; k < texts.size(); ++k) {
        const AxisText &a = texts[k - 1], &b = texts[k];
        if (a.y != b.y && std::abs(a.y - b.y) < rows) return false;
        if (boxesMeet(TextRoom::boxOf(a.x, a.y, a.text), TextRoom::boxOf(b.x, b.y, b.text))) return false;
    }
    return true;
}

// The values of an axis as texts at their places (place gives each its corner).
template <typename Place>
std::vector<AxisText> axisTexts(const std::vector<Real>& values, Place place) {
    std::vector<AxisText> out;
    for (Real v : values) out.push_back(place(v));
    return out;
}

// The frequencies under the plot (each centred on its place, held within the screen),
// then the gains in the left margin, the degrees inside the plot's left edge, the
// delay inside its right edge (key D), each axis's unit once: "Hz" or "rad/s" left of
// the frequencies, "dB" beside the gains, "°" and "s" with each value of theirs.
void drawAxisValues(Workspace& ws, const ExtraScales& scales, TextRoom& room) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    const int height = plotHeight(l);
    const int right = picture::maxX() + 1;
    // Centred on its place, but beside the frame's edge rather than under it, where a
    // "1" would read as the edge going on.
    auto centred = [&](int at, const std::string& t) {
        const int w = picture::textWidth(t);
        int x = at - w / 2;
        if (std::abs(at - l.plotLeft) <= 2) x = l.plotLeft + 1;
        if (std::abs(at - l.plotRight) <= 2) x = l.plotRight - w;
        return AxisText{std::clamp(x, 0, right - w), l.plotBottom, t};
    };
    // A linear axis gives all its values the prefix of the largest, a logarithmic one
    // each its own (but one whose values need more than three digits is as linear).
    const int frequencyPower = engineeringPower(std::max(std::fabs(s.startFrequency), std::fabs(s.endFrequency)));
    // Each axis with as many digits as tell its values apart (1.0000001M beside 1M).
    int frequencyDigits = 3, gainDigits = 3, delayDigits = 3;
    auto atFrequency = [&](Real f) {
        return centred(l.plotLeft + withFpTraps([&] { return frequencyX(ws.plot, s, f); }),
                       s.linearScale || frequencyDigits > 3 ? engineeringTextAt(f, frequencyPower, frequencyDigits)
                                                            : engineeringText(f));
    };
    auto fitsAlong = [&](auto place, int& digits) {
        return [=, &digits](const std::vector<Real>& values) {
            digits = digitsToTellApart(values);
            return keepApart(axisTexts(values, place));
        };
    };
    auto putAll = [&](const std::vector<AxisText>& texts) {
        for (const AxisText& t : texts) room.put(t.x, t.y, t.text);
    };
    auto rowAt = [&](int y) { return l.plotTop + std::clamp(y - 4, 1, height - 9); };

    picture::setColour(l.curveColour);
    const std::vector<Real> frequencies = withFpTraps([&] {
        return s.linearScale
                   ? linearTicks(s.startFrequency, s.endFrequency, fitsAlong(atFrequency, frequencyDigits))
                   : logarithmicTicks(s.startFrequency, s.endFrequency, fitsAlong(atFrequency, frequencyDigits));
    });
    frequencyDigits = digitsToTellApart(frequencies);
    putAll(axisTexts(frequencies, atFrequency));
    const std::string unit(unitName(s.frequencyInHertz));
    // At the screen's left edge, well clear of the first value (the text presenter may
    // move a text a cell or two along its row).
    room.put(0, l.plotBottom, unit);

    // Gains in dB without a prefix below 1: 0.5, never 500m.
    const int gainPower = std::max(0, engineeringPower(std::max(std::fabs(s.minGainDb), std::fabs(s.maxGainDb))));
    auto atGain = [&](Real g) {
        const std::string t = engineeringTextAt(g, gainPower, gainDigits);
        return AxisText{l.plotLeft - picture::textWidth(t) - 2, rowAt(withFpTraps([&] { return gainY(ws.plot, g); })), t};
    };
    const std::vector<Real> gains =
        withFpTraps([&] { return linearTicks(s.minGainDb, s.maxGainDb, fitsAlong(atGain, gainDigits)); });
    gainDigits = digitsToTellApart(gains);
    std::vector<AxisText> gainTexts = axisTexts(gains, atGain);
    putAll(gainTexts);
    // "dB" in the free place nearest the middle of the gains' column.
    for (int d = 0; d < height / 2; d += 4)
        if (room.put(l.plotLeft - picture::textWidth("dB") - 2, rowAt(height / 2 + d), "dB") ||
            room.put(l.plotLeft - picture::textWidth("dB") - 2, rowAt(height / 2 - d), "dB"))
            break;

    if (s.phaseCurvesOn) {
        const ValueScale& p = scales.phase;
        const int x = l.plotLeft + static_cast<int>(std::ceil((picture::maxX() + 1) / 80.0)) + 3;
        auto atDegrees = [&](Real d) {
            return AxisText{x, rowAt(withFpTraps([&] { return phaseY(ws.plot, d); })), engineeringText(d) + std::string("°"_cp)};
        };
        // Multiples of the scale's step, every second or fifth... where they would crowd.
        for (int every = 1; every <= 1024; every *= 2) {
            std::vector<Real> degrees;
            const Real step = p.step * every;
            for (Real d = std::ceil(p.bottom / step) * step; d <= p.top; d += step) degrees.push_back(d);
            int digits = 3;
            if (degrees.size() <= 1 || fitsAlong(atDegrees, digits)(degrees)) {
                putAll(axisTexts(degrees, atDegrees));
                break;
            }
        }
    }
    if (s.delayCurveOn) {
        picture::setColour(l.delayColour);
        const ValueScale& d = scales.delay;
        const int power = engineeringPower(std::max(std::fabs(d.top), std::fabs(d.bottom)));
        auto atDelay = [&](Real v) {
            const std::string t = engineeringText(v, power, "s", delayDigits);
            return AxisText{l.plotRight - picture::textWidth(t) - 3, rowAt(scaleY(d, height, v)), t};
        };
        const std::vector<Real> delays =
            withFpTraps([&] { return linearTicks(d.bottom, d.top, fitsAlong(atDelay, delayDigits)); });
        delayDigits = digitsToTellApart(delays);
        putAll(axisTexts(delays, atDelay));
    }
}

// Without the values along the axes, the delay's limits at the right edge (key D), in
// pixels beside the classic labels, which they never cover.
struct PixelRoom {
    std::vector<std::array<int, 4>> boxes;  // x0, y0, x1, y1
    bool free(int x0, int y0, int x1, int y1) const {
        for (const auto& b : boxes)
            if (x0 < b[2] && b[0] < x1 && y0 < b[3] && b[1] < y1) return false;
        return true;
    }
    void put(int x, int y, const std::string& text) {
        const int w = picture::textWidth(text);
        if (x < 0 || y < 0 || x + w > picture::maxX() + 1 || !free(x - 2, y, x + w + 2, y + 8)) return;
        picture::outTextXY(x, y, text);
        boxes.push_back({x - 2, y, x + w + 2, y + 8});
    }
};

void drawDelayLimits(const Workspace& ws, const ValueScale& d) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    PixelRoom taken;
    auto classic = [&](int x, int y, const std::string& t) { taken.boxes.push_back({x, y, x + picture::textWidth(t), y + 8}); };
    classic(l.plotLeft - picture::textWidth(shell::fixedText(s.maxGainDb, 7, 2)), l.plotTop, shell::fixedText(s.maxGainDb, 7, 2));
    classic(l.plotLeft - picture::textWidth(shell::fixedText(s.minGainDb, 7, 2)), l.plotBottom - 8, shell::fixedText(s.minGainDb, 7, 2));
    classic(l.plotLeft, l.plotBottom, shell::scientificText(s.startFrequency, 11));
    const std::string end = shell::scientificText(s.endFrequency, 11);
    classic(l.plotRight - picture::textWidth(end), l.plotBottom, end);
    classic(l.plotLeft - picture::textWidth("dB "), (l.plotBottom + l.plotTop) / 2, "dB ");
    const std::string unit(unitName(s.frequencyInHertz));
    classic((l.plotRight + l.plotLeft - picture::textWidth(unit)) / 2, l.plotBottom, unit);
    const int height = plotHeight(l);
    picture::setColour(l.delayColour);
    const Real step = d.top - d.bottom;
    for (Real v = d.bottom; v <= d.top + step / 2; v += step) {
        const int y = scaleY(d, height, v);
        const std::string t = valueText(v, d.top - d.bottom) + " s";
        taken.put(l.plotRight - picture::textWidth(t) - 3, l.plotTop + std::clamp(y - 4, 1, height - 9), t);
    }
}

// The output noise density (key W) over the points drawn, in its own colour on a scale
// of whole decades whose limits stand inside the plot's right edge (below and above the
// delay's); broken where it has no value.
void drawNoiseCurve(Workspace& ws) {
    const auto& l = ws.layout;
    const analysis::NoiseSetup setup = noiseSetup(ws);
    std::vector<int> points;
    std::vector<Real> omegas;
    for (int i = 0; i <= ws.plot.lastDrawnPoint && i < ws.store.blockPoints; i += std::max(ws.settings.resolution, 1)) {
        points.push_back(i);
        omegas.push_back(withFpTraps([&] { return pointOmega(ws, i); }));
    }
    // The drawn points at once, on the helpers and the sweep's engine.
    std::vector<Real> densities = analysis::noiseSweep(ws.circuit, ws.ota, ws.storage, setup, omegas).output;
    for (Real& d : densities) d = withFpTraps([&] { return std::sqrt(d); });
    const NoiseScale scale = noiseScaleFor(densities);
    const int height = plotHeight(l);
    picture::setColour(l.noiseColour);
    bool pending = false;
    int px = 0, py = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (!(densities[k] > 0) || !std::isfinite(densities[k])) {
            pending = false;
            continue;
        }
        const int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, points[k]); });
        const int y = noiseY(scale, height, densities[k]);
        if (pending) picture::line(px, py, x, y);
        pending = true;
        px = x, py = y;
    }
    picture::setViewport(0, 0, picture::maxX(), picture::maxY(), true);
    // The limits, and with the values along the axes (key L) every decade between them.
    const int beside = ws.settings.delayCurveOn ? 10 : 0;
    const int every = ws.settings.valueLabelsOn ? 1 : scale.top - scale.bottom;
    for (int power = scale.bottom; power <= scale.top; power += every) {
        const int y = power == scale.top      ? l.plotTop + 1 + beside
                      : power == scale.bottom ? l.plotBottom - 9 - beside
                                              : l.plotTop + std::clamp(noiseY(scale, height, withFpTraps([&] {
                                                    return std::pow(Real(10), Real(power));
                                                })) - 4, 1, height - 9);
        const Real v = withFpTraps([&] { return std::pow(Real(10), Real(power)); });
        const std::string t = engineeringText(v, engineeringPower(v), std::string("V/√Hz"_cp));
        labelAt(l.plotRight - picture::textWidth(t) - 3, y, t);
    }
    picture::setViewport(l.plotLeft, l.plotTop, l.plotRight, l.plotBottom, true);
}

// The values along the axes (key L), or without them the delay's limits (key D), in
// screen coordinates.
void drawValueLabels(Workspace& ws, const ExtraScales& scales) {
    const auto& l = ws.layout;
    picture::setViewport(0, 0, picture::maxX(), picture::maxY(), true);
    if (ws.settings.valueLabelsOn) {
        TextRoom room;
        holdClassicTexts(ws, room);
        drawAxisValues(ws, scales, room);
    } else if (ws.settings.delayCurveOn) {
        drawDelayLimits(ws, scales.delay);
    }
    picture::setViewport(l.plotLeft, l.plotTop, l.plotRight, l.plotBottom, true);
}

// The lowest and highest gain solid, the 5 % and 95 % points dotted, all in the
// envelope's colour and under the curves; a point no run solved breaks the lines.
void drawEnvelope(const Workspace& ws) {
    const Envelope& e = ws.plot.envelope;
    picture::setColour(ws.layout.envelopeColour);
    for (const std::vector<Real>* curve : {&e.minDb, &e.maxDb, &e.p05Db, &e.p95Db}) {
        const bool dotted = curve == &e.p05Db || curve == &e.p95Db;
        picture::setLineStyle(dotted ? picture::lineDotted : picture::lineSolid, 0, 1);
        bool pending = false;
        int px = 0, py = 0;
        for (int i = 0; i <= ws.settings.segmentCount && i < static_cast<int>(curve->size()); ++i) {
            const Real db = (*curve)[i];
            if (std::isnan(db)) {
                pending = false;
                continue;
            }
            const int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, i); });
            const int y = withFpTraps([&] { return gainY(ws.plot, std::max(db, Real(-1e4L))); });
            if (pending) picture::line(px, py, x, y);
            pending = true;
            px = x, py = y;
        }
    }
    picture::setLineStyle(picture::lineSolid, 0, 1);
}

}  // namespace

namespace {

// The colours of the further nodes, in turn: light red, light magenta, light blue, brown,
// magenta, red.
constexpr int moreNodeColours[] = {12, 13, 9, 6, 5, 4};
int moreNodeColour(std::size_t k) { return moreNodeColours[k % std::size(moreNodeColours)]; }

// The gain (and the phase, dotted, when shown) of each further node.
void drawMoreNodes(Workspace& ws) {
    const int step = std::max(ws.settings.resolution, 1);
    for (std::size_t n = 0; n < ws.plot.moreVariables.size(); ++n) {
        picture::setColour(moreNodeColour(n));
        Pen pen;
        for (int i = 0; i <= ws.plot.lastDrawnPoint; i += step) {
            if (!ws.store.pointComputed[i]) break;
            const int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, i); });
            drawPoint(ws, i, x, ws.store.value(i, ws.plot.moreVariables[n]), pen);
        }
    }
}

struct LegendEntry {
    int colour;
    bool dotted;
    std::string text;
};

// What the pass drew, each with its colour and line style; a curve added to the graph
// adds its entry here.
std::vector<LegendEntry> legendEntries(const Workspace& ws) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    // A deck's node by its name, v(out) or j(V1), a native one as the classic label says it.
    auto node = [&](int k) {
        const auto& c = ws.circuit;
        if (k >= 1 && k < static_cast<int>(c.nodeNames.size()) && !c.nodeNames[k].empty())
            return (k > c.nodeCount ? "j(" : "v(") + c.nodeNames[k] + ")";
        return shell::variableLabel(k, c.nodeCount) + shell::intToText(k);
    };
    std::vector<LegendEntry> out;
    out.push_back({l.curveColour, false, std::string(_("ganho ")) + node(s.outputNode)});
    if (s.phaseCurvesOn) out.push_back({l.curveColour, true, std::string(_("fase ")) + node(s.outputNode)});
    for (std::size_t n = 0; n < ws.plot.moreNodes.size(); ++n) {
        out.push_back({moreNodeColour(n), false, std::string(_("ganho ")) + node(ws.plot.moreNodes[n])});
        if (s.phaseCurvesOn) out.push_back({moreNodeColour(n), true, std::string(_("fase ")) + node(ws.plot.moreNodes[n])});
    }
    if (s.delayCurveOn) out.push_back({l.delayColour, false, std::string(_("atraso ")) + node(s.outputNode)});
    if (s.noiseCurveOn) out.push_back({l.noiseColour, false, std::string(_("ruído ")) + node(s.outputNode)});
    if (ws.reference.referencePresent)
        out.push_back({l.accentColour, false, std::string(_("referência ")) + ws.reference.referenceNetlistName});
    if (envelopeFits(ws)) out.push_back({l.envelopeColour, false, "Monte Carlo"});
    const auto& sw = ws.sweep;
    if (sw.sweepActive && sw.sweepElement >= 1 && sw.sweepElement <= ws.circuit.elementCount && sw.sweepParameter >= 1 &&
        sw.sweepParameter <= 4) {
        const auto& e = ws.circuit.elements[sw.sweepElement];
        out.push_back({l.curveColour, false, e.name + " = " + engineeringText(e.value[sw.sweepParameter])});
    }
    return out;
}

// The legend in the corner of the plot where it covers the fewest drawn pixels (the top
// right on a tie): a blanked box, each entry's line and its name.
void drawLegend(const Workspace& ws) {
    const auto& l = ws.layout;
    const std::vector<LegendEntry> entries = legendEntries(ws);
    int textWidth = 0;
    std::size_t longest = 0;
    for (const auto& e : entries) {
        textWidth = std::max(textWidth, picture::textWidth(e.text));
        longest = std::max(longest, e.text.size());
    }
    // As wide as the box the text presenter draws round the names in cells, too.
    const int cells = static_cast<int>(std::ceil((picture::maxX() + 1) / 80.0));
    const int w = std::max(28 + textWidth, 36 + static_cast<int>(longest) * cells);
    const int h = 10 * static_cast<int>(entries.size()) + 4;
    const auto& fb = picture::framebuffer();
    // Clear of the frame, and of the phase's, the delay's and the noise's values inside its
    // edges (the noise's widest, "100 µV/√Hz", at the right's top and bottom).
    const int beside = ws.settings.noiseCurveOn ? std::max(64, picture::textWidth("100 µV/√Hz"_cp) + 8) : 64;
    const int left = l.plotLeft + 48, right = l.plotRight - beside - w, top = l.plotTop + 4, bottom = l.plotBottom - 4 - h;
    const std::pair<int, int> corners[] = {{right, top}, {left, top}, {right, bottom}, {left, bottom}};
    int bestX = right, bestY = top;
    long best = -1;
    for (const auto& [x0, y0] : corners) {
        long ink = 0;
        for (int y = std::max(0, y0); y < std::min(fb.height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(fb.width, x0 + w); ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * fb.width + x;
                if (fb.pixels[at] != 0 && fb.kinds[at] != picture::inkRule) ++ink;
            }
        if (best < 0 || ink < best) best = ink, bestX = x0, bestY = y0;
    }
    picture::setViewport(0, 0, picture::maxX(), picture::maxY(), true);
    picture::setFillStyle(picture::fillSolid, 0);
    picture::bar(bestX, bestY, bestX + w, bestY + h);
    picture::setColour(l.curveColour);
    picture::rectangle(bestX, bestY, bestX + w, bestY + h);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const int y = bestY + 3 + 10 * static_cast<int>(k);
        picture::setColour(entries[k].colour);
        picture::setLineStyle(entries[k].dotted ? picture::lineDotted : picture::lineSolid, 0, 1);
        picture::line(bestX + 4, y + 4, bestX + 22, y + 4);
        picture::setLineStyle(picture::lineSolid, 0, 1);
        picture::outTextXY(bestX + 26, y, entries[k].text);
    }
    picture::setFillStyle(picture::fillEmpty, 0);
    picture::setViewport(l.plotLeft, l.plotTop, l.plotRight, l.plotBottom, true);
}

}  // namespace

bool envelopeFits(const Workspace& ws) {
    const Envelope& e = ws.plot.envelope;
    const AnalysisSettings& s = ws.settings;
    return e.present && e.startFrequency == s.startFrequency && e.endFrequency == s.endFrequency &&
           e.segmentCount == s.segmentCount && e.linearScale == s.linearScale &&
           e.frequencyInHertz == s.frequencyInHertz && e.outputNode == s.outputNode;
}

void drawPass(Workspace& ws) {
    auto& s = ws.settings;
    const auto& l = ws.layout;
    if (s.endFrequency <= s.startFrequency) s.gridOn = false;
    // A store made anew (command H, another netlist) has no slopes yet.
    if (slopesWanted(s) && ws.store.curveStoreAllocated) response::allocateSlopeBlocks(ws.store);
    if (ws.plot.phaseScaleFollows && !s.continuousPhaseOn) {
        withFpTraps([&] { setUpPhaseScale(ws.plot, l); });
        ws.plot.phaseScaleFollows = false;
    }

    picture::setGraphMode(l.graphMode);
    picture::setFillStyle(picture::fillEmpty, 0);
    picture::setTextStyle(picture::fontSmall, 0, 4);
    drawLabels(ws);

    picture::setViewport(l.plotLeft, l.plotTop, l.plotRight, l.plotBottom, true);
    withFpTraps([&] { setUpScales(ws.plot, s, l); });
    const int width = plotWidth(l), height = plotHeight(l);
    if (s.gridOn) drawGrid(ws, width, height);
    picture::setColour(l.curveColour);
    picture::rectangle(0, 0, width, height);
    hideCursorSprite(ws.cursor);

    // A key already waiting: the user wants to move on before any point is drawn.
    if (platform::keyWaiting()) return;
    if (envelopeFits(ws)) drawEnvelope(ws);
    if (response::slopesKept(sweepOf(ws))) {
        const ExtraScales scales = drawExtendedCurves(ws);
        drawMoreNodes(ws);
        drawValueLabels(ws, scales);
    } else {
        if (ws.reference.referencePresent) drawReference(ws);
        drawCurrentCurves(ws);
        drawMoreNodes(ws);
        if (s.valueLabelsOn) drawValueLabels(ws, {});
    }
    if (s.noiseCurveOn && !platform::keyWaiting()) drawNoiseCurve(ws);
    // The legend comes with the values along the axes, and whenever several nodes are drawn.
    if ((s.valueLabelsOn || !ws.plot.moreVariables.empty()) && !platform::keyWaiting()) drawLegend(ws);
}


}  // namespace graph
