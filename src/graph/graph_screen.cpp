#include "graph/graph_screen.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph/cursor.hpp"
#include "graph/graph_commands.hpp"
#include "graph/scales.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "platform/console.hpp"
#include "platform/graphics.hpp"
#include "platform/program_end.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"

namespace graph {

namespace {

using platform::withFpTraps;

void labelAt(int x, int y, const std::string& text) { platform::outTextXY(x, y, text); }

void drawLabels(const Workspace& ws) {
    const auto& s = ws.settings;
    const auto& l = ws.layout;
    const int nodeCount = ws.circuit.nodeCount;
    std::string t = shell::fixedText(s.maxGainDb, 7, 2);
    labelAt(l.plotLeft - platform::textWidth(t), l.plotTop, t);
    t = shell::fixedText(s.minGainDb, 7, 2);
    labelAt(l.plotLeft - platform::textWidth(t), l.plotBottom - 8, t);
    labelAt(l.plotLeft, l.plotBottom, shell::scientificText(s.startFrequency, 11));
    t = shell::scientificText(s.endFrequency, 11);
    labelAt(l.plotRight - platform::textWidth(t), l.plotBottom, t);
    t = "dB ";
    labelAt(l.plotLeft - platform::textWidth(t), (l.plotBottom + l.plotTop) / 2, t);
    t = std::string(unitName(s.frequencyInHertz));
    labelAt((l.plotRight + l.plotLeft - platform::textWidth(t)) / 2, l.plotBottom, t);
    labelAt(0, 16, ws.netlist.name);
    labelAt(0, 24, shell::variableLabel(s.outputNode, nodeCount) + shell::intToText(s.outputNode));
    labelAt(0, l.plotBottom - 24, "R:" + shell::intToText(s.resolution));
    if (ws.reference.referencePresent) {
        const auto& r = ws.reference;
        platform::setColour(l.accentColour);
        labelAt(0, 40, r.referenceNetlistName);
        labelAt(0, 48, shell::variableLabel(r.referenceOutputNode, r.referenceNodeCount) +
                           shell::intToText(r.referenceOutputNode));
    }
}

struct GridLine {
    int at;
    bool accent;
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
            lines.push_back({frequencyX(ws.plot, s, f), accent});
            Real next = f + step;
            if (next == f) break;
            f = next;
        }
    });
}

// A gain range of 0 or below has no step: such a pass draws no gain lines.
void gainGridLines(const Workspace& ws, std::vector<int>& lines) {
    const auto& s = ws.settings;
    withFpTraps([&] {
        Real range = s.maxGainDb - s.minGainDb;
        if (!(range > 0)) return;
        Real step = std::pow(10.0L, Real(nearestInteger(std::log10(range) - 0.5L)));
        if (!(step > 0)) return;
        Real g = std::nearbyint(s.minGainDb / step + 0.5L) * step;
        while (g < s.maxGainDb) {
            lines.push_back(gainY(ws.plot, g));
            Real next = g + step;
            if (next == g) break;
            g = next;
        }
    });
}

void drawGrid(const Workspace& ws, int width, int height) {
    const auto& l = ws.layout;
    std::vector<GridLine> frequencies;
    std::vector<int> gains;
    frequencyGridLines(ws, frequencies);
    gainGridLines(ws, gains);
    platform::setLineStyle(platform::lineDotted, 0, 1);
    platform::setColour(l.gridColour);
    // Lines come in increasing x.  Over thousands of decades many fall on one column,
    // where the last one drawn covers the others dot for dot: only that one is drawn.
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const auto& f = frequencies[i];
        if (i + 1 < frequencies.size() && frequencies[i + 1].at == f.at) continue;
        if (f.accent) platform::setColour(l.accentColour);
        platform::line(f.at, 0, f.at, height);
        platform::setColour(l.gridColour);
    }
    for (int y : gains) platform::line(0, y, width, y);
    platform::setLineStyle(platform::lineSolid, 0, 1);
}

// The previous point of one curve pair (gain solid, phase dotted).
struct Pen {
    int x = 0, yg = 0, yp = 0;
};

struct PointPixels {
    int yg, yp;
};

void drawPoint(const Workspace& ws, int point, int x, numeric::Complex v, Pen& pen) {
    PointPixels p = withFpTraps([&] {
        return PointPixels{gainY(ws.plot, gainDb(v)), phaseY(ws.plot, phaseDegrees(v))};
    });
    if (point > 0) {
        if (ws.settings.phaseCurvesOn) {
            platform::setLineStyle(platform::lineDotted, 0, 1);
            platform::line(pen.x, pen.yp, x, p.yp);
            platform::setLineStyle(platform::lineSolid, 0, 1);
        }
        platform::line(pen.x, pen.yg, x, p.yg);
    }
    pen = {x, p.yg, p.yp};
}

// The reference keeps the horizontal scale it was saved with; the vertical scales are
// the present ones.
void drawReference(const Workspace& ws) {
    const auto& r = ws.reference;
    platform::setColour(ws.layout.accentColour);
    const int step = std::max(r.referenceResolution, 1);
    Pen pen;
    for (int i = 0; i <= r.referenceLastPoint && i < maxPoints; i += step) {
        int x = withFpTraps([&] { return pointX(r.referencePixelsPerPoint, i); });
        drawPoint(ws, i, x, r.referenceCurve[i], pen);
    }
}

}  // namespace

bool trySolvePoint(Workspace& ws, int point) {
    bool solved = withFpTraps([&] {
        Real f = pointFrequency(ws.plot, ws.settings, point);
        ws.frequency.sigma = 0;
        ws.frequency.omega = ws.settings.frequencyInHertz ? f * 2 * numeric::pi : f;
        numeric::buildSystem(ws.circuit, ws.ota, ws.frequency, ws.storage);
        if (!numeric::solveSystem(ws.storage)) return false;
        numeric::Complex* block = ws.store.curveStore[point];
        for (int k = 1; k <= ws.store.blockValues; ++k) graph::blockValue(block, k) = numeric::solutionValue(ws.storage, k);
        return true;
    });
    if (solved) ws.store.pointComputed[point] = true;
    return solved;
}

void solvePoint(Workspace& ws, int point) {
    if (trySolvePoint(ws, point)) return;
    platform::textMode();
    shell::errorStop("Sistema singular");
}

namespace {

// A resolution below 1 would never advance: it counts as 1.
void drawCurrentCurves(Workspace& ws) {
    platform::setColour(ws.layout.curveColour);
    const int step = std::max(ws.settings.resolution, 1);
    Pen pen;
    for (int i = 0; i <= ws.settings.segmentCount; i += step) {
        int x = withFpTraps([&] { return pointX(ws.plot.pixelsPerPoint, i); });
        if (!ws.store.pointComputed[i]) solvePoint(ws, i);
        drawPoint(ws, i, x, ws.store.value(i, ws.plot.outputVariable), pen);
        ws.plot.lastDrawnPoint = i;
        if (platform::keyWaiting()) break;
    }
}

}  // namespace

void drawPass(Workspace& ws) {
    auto& s = ws.settings;
    const auto& l = ws.layout;
    if (s.endFrequency <= s.startFrequency) s.gridOn = false;

    platform::setGraphMode(l.graphMode);
    platform::setFillStyle(platform::fillEmpty, 0);
    platform::setTextStyle(platform::fontSmall, 0, 4);
    drawLabels(ws);

    platform::setViewport(l.plotLeft, l.plotTop, l.plotRight, l.plotBottom, true);
    withFpTraps([&] { setUpScales(ws.plot, s, l); });
    const int width = plotWidth(l), height = plotHeight(l);
    if (s.gridOn) drawGrid(ws, width, height);
    platform::setColour(l.curveColour);
    platform::rectangle(0, 0, width, height);
    hideCursorSprite(ws.cursor);

    // A key already waiting: the user wants to move on before any point is drawn.
    if (platform::keyWaiting()) return;
    if (ws.reference.referencePresent) drawReference(ws);
    drawCurrentCurves(ws);
}

void showGraph(Workspace& ws) {
    for (;;) {
        drawPass(ws);
        int key = shell::readCommandKey();
        if (key == platform::keyEsc) {
            platform::textMode();
            return;
        }
        applyGraphCommand(ws, key);
    }
}

}  // namespace graph
