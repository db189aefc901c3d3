#include "graph/cursor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "analysis/group_delay.hpp"
#include "graph/measured_output.hpp"
#include "numeric/derivative.hpp"
#include "graph/noise_curve.hpp"
#include "graph/scales.hpp"
#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "platform/program_end.hpp"
#include "platform/progress.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace graph {

namespace {
// An arrow with its tip at (0, 0) pointing up and left, inside a 9 x 9 square.
constexpr picture::Point cursorArrow[7] = {{0, 0}, {8, 0}, {6, 2}, {8, 4}, {4, 8}, {2, 6}, {0, 8}};

void putSprite(const CursorSprite& sprite) {
    if (!sprite.cursorImage.empty())
        picture::putImage(sprite.cursorX, sprite.cursorY, sprite.cursorImage.data(), picture::putXor);
}

struct Readout {
    int x, y;
    Real frequency, db, degrees;
    numeric::Complex v;
    bool delayShown = false;  // with the delay curve: the group delay there, NaN where V is 0
    Real delay = 0;
    bool noiseShown = false;  // with the noise curve: the output noise density there
    Real noise = 0;
};

// The noise curve's value at the readout's frequency, solved there.
void addNoise(const Workspace& ws, Readout& r) {
    if (!ws.settings.noiseCurveOn) return;
    const Real omega = platform::withFpTraps([&] { return ws.settings.frequencyInHertz ? r.frequency * numeric::twoPi : r.frequency; });
    r.noiseShown = true;
    r.noise = noiseDensityAt(ws, noiseSetup(ws), omega);
}

Readout readPoint(const Workspace& ws, int point) {
    Readout r = platform::withFpTraps([&] {
        numeric::Complex v = ws.store.value(point, ws.plot.outputVariable);
        Real db = gainDb(v);
        Readout r{pointX(ws.plot.pixelsPerPoint, point), cursorGainY(ws.plot, ws.layout, db),
                  pointFrequency(ws.plot, ws.settings, point), db, phaseDegrees(v), v};
        if (ws.settings.delayCurveOn && ws.store.hasSlope(point))
            r.delayShown = true, r.delay = analysis::groupDelay(v, ws.store.slope(point, ws.plot.outputVariable));
        return r;
    });
    addNoise(ws, r);
    return r;
}

// A measurement's frequency between the sweep points: the circuit solved there.
std::optional<Readout> readFrequency(Workspace& ws, Real frequency) {
    auto v = outputAt(ws, frequency);
    if (!v) return std::nullopt;
    Readout r = platform::withFpTraps([&] {
        Real db = gainDb(*v);
        Readout r{frequencyX(ws.plot, ws.settings, frequency), cursorGainY(ws.plot, ws.layout, db), frequency,
                  db, phaseDegrees(*v), *v};
        if (ws.settings.delayCurveOn) {
            const Real omega = ws.settings.frequencyInHertz ? frequency * numeric::twoPi : frequency;
            if (auto d = numeric::solveNodeWithSlope(ws.circuit, ws.ota, {0, omega}, ws.storage, ws.settings.outputNode))
                r.delayShown = true, r.delay = analysis::groupDelay(d->value, d->slope);
        }
        return r;
    });
    addNoise(ws, r);
    return r;
}

// Where a jump key takes the cursor from frequency f: the peak, or the first band edge
// (0 dB crossing) above f, round to the lowest after the last; nothing when absent.
std::optional<Real> jumpTarget(const analysis::Measurements& m, int key, Real f) {
    std::vector<Real> targets;
    if (key == 'P' && m.peakFrequency) return m.peakFrequency;
    if (key == 'B') {
        if (m.lowerEdge) targets.push_back(*m.lowerEdge);
        if (m.upperEdge) targets.push_back(*m.upperEdge);
    }
    if (key == 'Z') targets = m.unityCrossings;
    if (targets.empty()) return std::nullopt;
    for (Real t : targets)
        if (t > f) return t;
    return targets.front();
}

// Off a measurement, the first drawn and solved point on the side a step points to;
// -1 when there is none.
int pointBeyond(const Workspace& ws, Real frequency, int step) {
    for (int k = 0; k <= ws.plot.lastDrawnPoint && k < ws.store.blockPoints; ++k) {
        int i = step > 0 ? k : ws.plot.lastDrawnPoint - k;
        if (!ws.store.pointComputed[i]) continue;
        Real f = platform::withFpTraps([&] { return pointFrequency(ws.plot, ws.settings, i); });
        if (step > 0 ? f > frequency : f < frequency) return i;
    }
    return -1;
}

// The box's texts, six lines at 8-pixel steps, then "τ:" with the delay curve and the
// noise density with the noise curve, each a line more.
using ReadoutLines = std::array<std::string, 8>;

std::string boxTitle(const Workspace& ws) { return ws.netlist.name + std::string(_(" - no ")) + shell::intToText(ws.settings.outputNode); }

ReadoutLines pointLines(const Workspace& ws, const Readout& r) {
    ReadoutLines lines{boxTitle(ws),
            shell::scientificText(r.frequency, 12) + " " + std::string(unitName(ws.settings.frequencyInHertz)),
            shell::fixedText(r.db, 13, 8) + " dB",
            shell::fixedText(r.degrees, 13, 8) + std::string(_(" gr")),
            "Re: " + shell::fixedText(r.v.re, 13, 8),
            "Im: " + shell::fixedText(r.v.im, 13, 8),
            !r.delayShown            ? std::string()
            : std::isfinite(r.delay) ? std::string("τ: "_cp) + shell::scientificText(r.delay, 12) + " s"
                                     : std::string(_("τ: indefinido"))};
    if (r.noiseShown) {
        std::string& line = lines[6].empty() ? lines[6] : lines[7];
        line = std::isfinite(r.noise) ? "n: " + shell::scientificText(r.noise, 12) + std::string(" V/√Hz"_cp)
                                      : std::string(_("n: indefinido"));
    }
    return lines;
}

ReadoutLines noPointLines(const Workspace& ws) { return {boxTitle(ws), std::string(_("Nenhum ponto")), std::string(_("desenhado ainda."))}; }

int widest(const ReadoutLines& lines) {
    int w = 0;
    for (const auto& text : lines) w = std::max(w, picture::textWidth(text));
    return w;
}

// reach: the box's inner right edge from readoutX, 106 for the classic box.
// Each line past the sixth makes the box a line taller, upwards, so that it keeps its
// place above the plot's bottom edge.
void drawReadoutBox(const Workspace& ws, const ReadoutLines& lines, int reach) {
    const int rows = lines[6].empty() ? 6 : lines[7].empty() ? 7 : 8, extra = 8 * (rows - 6);
    const int bx = ws.layout.readoutX, by = ws.layout.readoutY - extra;
    picture::setColour(ws.layout.curveColour);
    picture::bar(bx - 1, by + 1, bx + reach, by + 51 + extra);  // the pass left the fill style empty
    picture::rectangle(bx - 2, by, bx + reach + 1, by + 52 + extra);
    picture::setColour(ws.layout.accentColour);
    for (int k = 0; k < rows; ++k) picture::outTextXY(bx, by + 8 * k, lines[k]);
}

// The measurements for the jump keys, the count of the circuit's solves in the read-out
// box as they go; nothing when Esc or Ctrl-C stopped them (the cursor stays where it was).
std::optional<analysis::Measurements> measureInBox(Workspace& ws, int reach) {
    struct Box {
        Workspace& ws;
        int reach;
    } box{ws, reach};
    const platform::ProgressView view{[](long done, long, void* context) {
                                          auto& b = *static_cast<Box*>(context);
                                          if (platform::takeStopKey()) return true;
                                          try {
                                              drawReadoutBox(b.ws, {boxTitle(b.ws), std::string(_("Calculando...")),
                                                                    shell::intToText(static_cast<int>(done))},
                                                             b.reach);
                                          } catch (const platform::ProgramEnd& end) {
                                              if (end.code != platform::codeBreak) throw;
                                              return true;
                                          }
                                          return platform::takeStopKey();
                                      },
                                      &box};
    try {
        platform::WatchedWork work(0, view);
        return measureOutput(ws, ws.settings.measureLevelDb, ws.settings.measureLevelFrom);
    } catch (const platform::WorkStopped&) {
        return std::nullopt;
    }
}

// The first point a cursor may stand on: drawn (on the resolution's steps up to the last
// drawn point) and solved; -1 when there is none, as after a pass cut short at once.
int firstCursorPoint(const Workspace& ws, int resolution) {
    if (!ws.store.curveStoreAllocated) return -1;
    for (int i = 0; i <= ws.plot.lastDrawnPoint && i < ws.store.blockPoints; i += resolution)
        if (ws.store.pointComputed[i]) return i;
    return -1;
}

// Values of 1e5 and more are wider than the classic box.  The box takes, from the
// start, the width that the texts of every point the cursor can reach take, so that
// its blanking bar covers every digit written before and it never changes size.
int boxReach(const Workspace& ws, int first, int resolution) {
    int reach = 106;
    if (first < 0) return std::max(reach, widest(noPointLines(ws)));
    for (int i = first; i <= ws.plot.lastDrawnPoint && i < ws.store.blockPoints; i += resolution)
        if (ws.store.pointComputed[i]) reach = std::max(reach, widest(pointLines(ws, readPoint(ws, i))));
    return reach;
}
}  // namespace

void makeCursorSprite(CursorSprite& sprite, int outlineColour, int fillColour) {
    picture::setColour(outlineColour);
    picture::setFillStyle(picture::fillSolid, fillColour);
    picture::fillPolygon(7, cursorArrow);
    sprite.cursorImage.assign(picture::imageSize(0, 0, 8, 8), 0);
    picture::getImage(0, 0, 8, 8, sprite.cursorImage.data());
    hideCursorSprite(sprite);
}

void hideCursorSprite(CursorSprite& sprite) {
    sprite.cursorX = -1000;
    sprite.cursorY = -1000;
}

void moveCursorSprite(CursorSprite& sprite, int x, int y) {
    putSprite(sprite);  // XOR again removes the arrow standing there
    sprite.cursorX = x;
    sprite.cursorY = y;
    putSprite(sprite);
}

void runCursor(Workspace& ws) {
    const int resolution = std::max(ws.settings.resolution, 1);
    int cursorPoint = firstCursorPoint(ws, resolution);
    int reach = boxReach(ws, cursorPoint, resolution);
    std::optional<Readout> between;                  // at a measurement, between the points
    std::optional<analysis::Measurements> measured;  // found at the first jump key
    picture::setLineStyle(picture::lineSolid, 0, 1);
    for (;;) {
        std::optional<Readout> r;
        if (between) r = between;
        else if (cursorPoint >= 0) r = readPoint(ws, cursorPoint);
        if (!r) {
            drawReadoutBox(ws, noPointLines(ws), reach);
        } else {
            moveCursorSprite(ws.cursor, r->x, r->y);
            // A measurement's texts may be wider than the points': the box only grows.
            if (between) reach = std::max(reach, widest(pointLines(ws, *r)));
            drawReadoutBox(ws, pointLines(ws, *r), reach);
        }

        int key = shell::readCommandKey();
        if (key == 0) {
            int step = 0;
            switch (platform::readKey()) {
                case platform::scanCtrlRight: step = 16 * resolution; break;
                case platform::scanCtrlLeft: step = -16 * resolution; break;
                case platform::scanRight: step = resolution; break;
                case platform::scanLeft: step = -resolution; break;
                default: break;
            }
            if (between && step != 0) {
                if (int beyond = pointBeyond(ws, between->frequency, step); beyond >= 0) {
                    cursorPoint = beyond;
                    between.reset();
                }
                continue;
            }
            if (cursorPoint < 0) step = 0;  // nothing to walk along
            int target = cursorPoint + step;
            if (step > 0 && target <= ws.plot.lastDrawnPoint && ws.store.pointComputed[target]) cursorPoint = target;
            if (step < 0 && target >= 0 && ws.store.pointComputed[target]) cursorPoint = target;
        }
        if ((key == 'P' || key == 'B' || key == 'Z') && r) {
            if (!measured) measured = measureInBox(ws, reach);
            if (measured)
                if (auto f = jumpTarget(*measured, key, r->frequency))
                    if (auto there = readFrequency(ws, *f)) between = there;
        }
        if (key == ' ' || key == platform::keyEsc) return;
    }
}

}  // namespace graph
