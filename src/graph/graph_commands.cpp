#include "graph/graph_commands.hpp"

#include <cmath>

#include "graph/cursor.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

namespace graph {

namespace {

// Steps outputNode round the extended nodes until one has a variable; a node whose
// voltage is identically zero (column map entry 0, the ground among them) is passed
// over.  A circuit with no such node at all leaves the node as it was.
void stepOutputNode(Workspace& ws, int direction) {
    const auto& c = ws.circuit;
    int node = ws.settings.outputNode;
    for (int tries = 0; tries <= c.extendedNodeCount; ++tries) {
        if (direction > 0) node = node >= c.extendedNodeCount ? 1 : node + 1;
        else node = node > 0 ? node - 1 : c.extendedNodeCount;
        if (node >= 0 && node <= circuit::maxNodeIndex && c.columnMap[node] != 0) {
            ws.settings.outputNode = node;
            ws.plot.outputVariable = c.columnMap[node];
            return;
        }
    }
}

// The store moves below map every old point onto the point that now has its frequency;
// the loop directions never overwrite a block still to be read.
void moveStore(CurveStore& st, int destination, int source) {
    if (destination != source) copyPoint(st, destination, source);
    st.pointComputed[destination] = st.pointComputed[source];
}

void zoomIn(Workspace& ws) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        if (s.linearScale) s.endFrequency = s.startFrequency + (s.endFrequency - s.startFrequency) / 2;
        else s.endFrequency = std::sqrt(s.endFrequency * s.startFrequency);
    });
    auto& st = ws.store;
    if (!st.curveStoreAllocated) return;
    for (int j = st.halfCount; j >= 0; --j) moveStore(st, 2 * j, j);
    for (int j = 0; j <= st.halfCount - 1; ++j) st.pointComputed[2 * j + 1] = false;
}

void zoomOut(Workspace& ws) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        if (s.linearScale) s.endFrequency = s.startFrequency + 2 * (s.endFrequency - s.startFrequency);
        else s.endFrequency = s.endFrequency * s.endFrequency / s.startFrequency;
    });
    auto& st = ws.store;
    if (!st.curveStoreAllocated) return;
    for (int j = 0; j <= st.halfCount; ++j) moveStore(st, j, 2 * j);
    for (int j = st.halfCount + 1; j <= ws.settings.segmentCount; ++j) st.pointComputed[j] = false;
}

// A quarter of the axis towards higher (direction 1) or lower (-1) frequencies.
void pan(Workspace& ws, int direction) {
    auto& s = ws.settings;
    platform::withFpTraps([&] {
        if (s.linearScale) {
            Real d = 0.25L * (s.endFrequency - s.startFrequency);
            if (direction > 0) s.startFrequency += d, s.endFrequency += d;
            else s.startFrequency -= d, s.endFrequency -= d;
        } else {
            Real d = std::sqrt(std::sqrt(s.endFrequency / s.startFrequency));
            if (direction > 0) s.startFrequency *= d, s.endFrequency *= d;
            else s.startFrequency /= d, s.endFrequency /= d;
        }
    });
    auto& st = ws.store;
    if (!st.curveStoreAllocated) return;
    int q = st.quarterCount, n = s.segmentCount;
    if (direction > 0) {
        for (int j = 0; j <= st.threeQuarterCount; ++j) moveStore(st, j, j + q);
        for (int j = st.threeQuarterCount + 1; j <= n; ++j) st.pointComputed[j] = false;
    } else {
        for (int j = n; j >= q; --j) moveStore(st, j, j - q);
        for (int j = 0; j <= q - 1; ++j) st.pointComputed[j] = false;
    }
}

void sweepStep(Workspace& ws, int direction) {
    const auto& sw = ws.sweep;
    if (!sw.sweepActive) return;
    auto& c = ws.circuit;
    if (sw.sweepElement < 1 || sw.sweepElement > c.elementCount || sw.sweepParameter < 1 || sw.sweepParameter > 4)
        return;
    Real& value = c.elements[sw.sweepElement].value[sw.sweepParameter];
    platform::withFpTraps([&] { value *= direction > 0 ? 1 + sw.sweepStepPercent / 100 : 1 - sw.sweepStepPercent / 100; });
    if (ws.store.curveStoreAllocated) clearComputed(ws.store, ws.settings.segmentCount);
}

}  // namespace

void applyExtendedCommand(Workspace& ws, int scanCode) {
    auto& s = ws.settings;
    switch (scanCode) {
        case platform::scanUp:
        case platform::scanDown:
            platform::withFpTraps([&] {
                Real d = 0.25L * (s.maxGainDb - s.minGainDb);
                if (scanCode == platform::scanDown) d = -d;
                s.maxGainDb += d;
                s.minGainDb += d;
            });
            break;
        case platform::scanRight: pan(ws, 1); break;
        case platform::scanLeft: pan(ws, -1); break;
        default: break;
    }
}

void applyGraphCommand(Workspace& ws, int key) {
    auto& s = ws.settings;
    switch (key) {
        case 0: applyExtendedCommand(ws, platform::readKey()); break;
        case '>':
        case '.': stepOutputNode(ws, 1); break;
        case '<':
        case ',': stepOutputNode(ws, -1); break;
        case 'X': s.resolution = s.resolution > 1 ? s.resolution / 2 : 16; break;
        case '+': platform::withFpTraps([&] { s.maxGainDb = s.minGainDb + (s.maxGainDb - s.minGainDb) / 2; }); break;
        case '-': platform::withFpTraps([&] { s.maxGainDb = s.minGainDb + 2 * (s.maxGainDb - s.minGainDb); }); break;
        case 'A': zoomIn(ws); break;
        case 'R': zoomOut(ws); break;
        case ' ': runCursor(ws); break;
        case 'F': s.phaseCurvesOn = !s.phaseCurvesOn; break;
        case 'G': s.gridOn = !s.gridOn; break;
        case 'M': sweepStep(ws, 1); break;
        case 'N': sweepStep(ws, -1); break;
        default: break;
    }
}

}  // namespace graph
