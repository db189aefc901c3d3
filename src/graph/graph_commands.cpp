/*
 * Runs the graph screen as a loop of one drawing pass and one key, which is looked up in a table
 * of actions on the shared Workspace. The actions defined here draw nothing themselves: they
 * change settings, the output variable or a circuit value, and the next pass shows the result.
 * Commands that move the frequency axis also shift the solved points in the store and clear
 * pointComputed where no old point fits. The change of limits and the moves in the store must
 * therefore describe the same shift. Gain commands leave the store alone, while a sweep step gives
 * up its solved points.
 */
#include "graph/graph_commands.hpp"

#include <cmath>

#include "graph/cursor.hpp"
#include "graph/graph_drawing.hpp"
#include "platform/messages.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/line_editor.hpp"

namespace graph {

namespace {

// Steps outputNode round the extended nodes until one has a variable; a node whose
// voltage is identically zero (the ground among them) is passed over.  A circuit with no such node at all leaves the node as it was.
void stepOutputNode(Workspace& ws, int direction) {
    const auto& c = ws.circuit;
    int node = ws.settings.outputNode;
    // One try more than there are extended nodes lets the search come back to the node it began
    // at: with 3 nodes, upwards from 2 it tries 3, 1, 2.
    for (int tries = 0; tries <= c.extendedNodeCount; ++tries) {
        // Upwards the last node wraps to 1, downwards 1 is followed by 0 and then by the last
        // node.
        if (direction > 0) node = node >= c.extendedNodeCount ? 1 : node + 1;
        else node = node > 0 ? node - 1 : c.extendedNodeCount;
        if (int variable = circuit::variableOfNode(c, node); variable != circuit::noVariable) {
            // Node and variable change together: the labels read outputNode, the curves
            // outputVariable. The solved points stay, since the store holds a value for each
            // variable of a point.
            ws.settings.outputNode = node;
            ws.plot.outputVariable = variable;
            return;
        }
    }
}

// The store moves below (movePoint) map every old point onto the point that now has its
// frequency; the loop directions never overwrite a block still to be read.

void zoomIn(Workspace& ws) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        // The start stays fixed. Linear 100 to 300 becomes 100 to 200; logarithmic 10 to 1000
        // becomes 10 to 100, the geometric mean, which is the middle of that axis.
        if (s.linearScale) s.endFrequency = s.startFrequency + (s.endFrequency - s.startFrequency) / 2;
        else s.endFrequency = std::sqrt(s.endFrequency * s.startFrequency);
    });
    auto& st = ws.store;
    if (!st.curveStoreAllocated) return;
    // Old point j becomes point 2j. It runs downwards because upwards point 2 would be overwritten
    // from 1 before it had been moved to 4.
    for (int j = st.halfCount; j >= 0; --j) response::movePoint(st, 2 * j, j);
    // The odd points lie between two old ones and have no solution yet.
    for (int j = 0; j <= st.halfCount - 1; ++j) st.pointComputed[2 * j + 1] = false;
}

void zoomOut(Workspace& ws) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        // The inverse of zoomIn: linear 100 to 200 becomes 100 to 300, logarithmic 10 to 100
        // becomes 10 to 1000.
        if (s.linearScale) s.endFrequency = s.startFrequency + 2 * (s.endFrequency - s.startFrequency);
        else s.endFrequency = s.endFrequency * s.endFrequency / s.startFrequency;
    });
    auto& st = ws.store;
    if (!st.curveStoreAllocated) return;
    // Every second old point survives, 2j moving down to j; the upper half then covers frequencies
    // beyond the old end and is marked unsolved.
    for (int j = 0; j <= st.halfCount; ++j) response::movePoint(st, j, 2 * j);
    for (int j = st.halfCount + 1; j <= ws.settings.segmentCount; ++j) st.pointComputed[j] = false;
}

// A quarter of the axis towards higher (direction 1) or lower (-1) frequencies.
void pan(Workspace& ws, int direction) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        if (s.linearScale) {
            // Taken once, before either limit changes, so that both move by the same amount and
            // the span is kept.
            Real d = 0.25L * (s.endFrequency - s.startFrequency);
            if (direction > 0) s.startFrequency += d, s.endFrequency += d;
            else s.startFrequency -= d, s.endFrequency -= d;
        } else {
            // The fourth root of the ratio is a quarter of a logarithmic axis: 10 to 100000 gives
            // 10, so a step up leads to 100 to 1000000.
            Real d = std::sqrt(std::sqrt(s.endFrequency / s.startFrequency));
            if (direction > 0) s.startFrequency *= d, s.endFrequency *= d;
            else s.startFrequency /= d, s.endFrequency /= d;
        }
    });
    auto& st = ws.store;
    if (!st.curveStoreAllocated) return;
    int q = st.quarterCount, n = s.segmentCount;
    if (direction > 0) {
        // With 8 segments and a quarter of 2, points 0 to 6 take over 2 to 8, and 7 and 8 are left
        // to solve.
        for (int j = 0; j <= st.threeQuarterCount; ++j) response::movePoint(st, j, j + q);
        for (int j = st.threeQuarterCount + 1; j <= n; ++j) st.pointComputed[j] = false;
    } else {
        // The mirror case, run from the top so that each point is read before it is overwritten.
        for (int j = n; j >= q; --j) response::movePoint(st, j, j - q);
        for (int j = 0; j <= q - 1; ++j) st.pointComputed[j] = false;
    }
}

void sweepStep(Workspace& ws, int direction) {
    const auto& sw = ws.sweep;
    if (!sw.sweepActive) return;
    auto& c = ws.circuit;
    if (sw.sweepElement < 1 || sw.sweepElement > c.elementCount || sw.sweepParameter < 1 || sw.sweepParameter > 4)
        return;
    // A reference into the circuit itself, so the step changes the element's value for everything
    // that reads it afterwards. Steps multiply: at 10 %, 100 goes up to 110, and from there down
    // to 99.
    Real& value = c.elements[sw.sweepElement].value[sw.sweepParameter];
    platform::withFpTraps([&] { value *= direction > 0 ? 1 + sw.sweepStepPercent / 100 : 1 - sw.sweepStepPercent / 100; });
    // Every stored solution belongs to the old element value, so none can be moved or kept.
    if (ws.store.curveStoreAllocated) response::clearComputed(ws.store, ws.settings.segmentCount);
}

// Both limits move by a quarter of the range, -40 to 40 dB becoming -20 to 60 for direction 1.
// Gains turn into pixels only while drawing, so no point needs solving again.
void shiftGain(Workspace& ws, int direction) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        Real d = 0.25L * (s.maxGainDb - s.minGainDb);
        if (direction < 0) d = -d;
        s.maxGainDb += d;
        s.minGainDb += d;
    });
}

// The lower limit stays and the upper one comes halfway down: -40 to 40 dB becomes -40 to 0, which
// zoomGainOut turns back.
void zoomGainIn(Workspace& ws) {
    auto& s = ws.settings;
    platform::withFpTraps([&] { s.maxGainDb = s.minGainDb + (s.maxGainDb - s.minGainDb) / 2; });
}

void zoomGainOut(Workspace& ws) {
    auto& s = ws.settings;
    platform::withFpTraps([&] { s.maxGainDb = s.minGainDb + 2 * (s.maxGainDb - s.minGainDb); });
}

// The delay and the continuous phase need the slopes beside the store: without room
// for them the key changes nothing.
void toggleSlopeView(Workspace& ws, bool AnalysisSettings::*view) {
    bool& on = ws.settings.*view;
    // The order of the tests matters: switching off ends at !on and allocates nothing, and slope
    // blocks are asked for only once the curve store exists.
    on = !on && ws.store.curveStoreAllocated && response::allocateSlopeBlocks(ws.store);
}

using W = Workspace;

// In the order of the C screen's lines.
constexpr GraphKey keys[] = {
    {'A', false, zoomIn, N_("- [A,R] : Ampliar/reduzir horizontalmente")},
    {'R', false, zoomOut, {}},
    {platform::scanRight, true, [](W& ws) { pan(ws, 1); }, N_("- [Cursor horizontal] : Mover horizontalmente")},
    {platform::scanLeft, true, [](W& ws) { pan(ws, -1); }, {}},
    {'+', false, zoomGainIn, N_("- [+,-] : Ampliar/reduzir verticalmente (ganho)")},
    {'-', false, zoomGainOut, {}},
    {platform::scanUp, true, [](W& ws) { shiftGain(ws, 1); }, N_("- [Cursor vertical] : Mover verticalmente (ganho)")},
    {platform::scanDown, true, [](W& ws) { shiftGain(ws, -1); }, {}},
    {'X', false, [](W& ws) { int& r = ws.settings.resolution; r = r > 1 ? r / 2 : 16; }, N_("- [X] : Mudar a resoluçäo")},
    {'<', false, [](W& ws) { stepOutputNode(ws, -1); }, N_("- [<,>] : Mudar nó de saída")},
    {',', false, [](W& ws) { stepOutputNode(ws, -1); }, {}},
    {'>', false, [](W& ws) { stepOutputNode(ws, 1); }, {}},
    {'.', false, [](W& ws) { stepOutputNode(ws, 1); }, {}},
    {'G', false, [](W& ws) { ws.settings.gridOn = !ws.settings.gridOn; }, N_("- [G] : Ligar/desligar grade")},
    {'F', false, [](W& ws) { ws.settings.phaseCurvesOn = !ws.settings.phaseCurvesOn; },
     N_("- [F] : Ligar/desligar curvas de fase")},
    // The cursor's own keys are read inside runCursor; its line says how it moves.
    {' ', false, runCursor,
     N_("- [\" \"] : Ligar/desligar o cursor\n"
     "- [Cursor horizontal com cursor] : Mover o cursor (mais rápido com Ctrl)")},
    // The sweep steps have never been on the C screen.
    {'M', false, [](W& ws) { sweepStep(ws, 1); }, {}},
    {'N', false, [](W& ws) { sweepStep(ws, -1); }, {}},
    // Beyond the classic keys.
    {'D', false, [](W& ws) { toggleSlopeView(ws, &AnalysisSettings::delayCurveOn); },
     N_("- [D] : Ligar/desligar a curva de atraso de grupo"), true},
    {'U', false, [](W& ws) { toggleSlopeView(ws, &AnalysisSettings::continuousPhaseOn); },
     N_("- [U] : Fase contínua/fase entre -180 e 180 graus"), true},
    {'L', false, [](W& ws) { ws.settings.valueLabelsOn = !ws.settings.valueLabelsOn; },
     N_("- [L] : Ligar/desligar os valores nos eixos e a legenda"), true},
    {'W', false, [](W& ws) { ws.settings.noiseCurveOn = !ws.settings.noiseCurveOn; },
     N_("- [W] : Ligar/desligar a densidade de ruído na saída (V/√Hz)"), true},
};

// Both fields must match, since a scan code may have the same number as a character. The first
// matching row runs; a key without one falls through and changes nothing.
void apply(Workspace& ws, int key, bool extended) {
    for (const GraphKey& k : keys)
        if (k.key == key && k.extended == extended) return k.action(ws);
}

}  // namespace

// The span views a constant table of static lifetime, so callers may keep it.
std::span<const GraphKey> graphKeys() { return keys; }

void applyExtendedCommand(Workspace& ws, int scanCode) { apply(ws, scanCode, true); }

void applyGraphCommand(Workspace& ws, int key) {
    if (key == 0) applyExtendedCommand(ws, platform::readKey());
    else apply(ws, key, false);
}

void showGraph(Workspace& ws) {
    for (;;) {
        // A pass breaks off at a waiting key, which is then read below, so keys typed quickly need
        // not wait for complete curves.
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
