#pragma once
// The graph screen on the real graphics device (VGA 640 x 480) with a circuit read from a
// netlist text, the start-up measurements, and scripted keys.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/netlist_reader.hpp"
#include "graph/cursor.hpp"
#include "response/curve_store.hpp"
#include "graph/graph_commands.hpp"
#include "graph/graph_drawing.hpp"
#include "graph/plot_entry.hpp"
#include "graph/scales.hpp"
#include "graph/workspace.hpp"
#include "numeric/system_storage.hpp"
#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "platform/program_end.hpp"
#include "program.hpp"
#include "netlist_reading.hpp"

namespace graphtest {

// Doubly terminated fifth-order Butterworth ladder, normalized: |V3| = 0.5 / sqrt(1 + w^10).
constexpr std::string_view butterworth5 =
    "3\r\nZ1 0 1 1\r\nC1 1 0 0.618034\r\nL2 1 2 1.618034\r\nC3 2 0 2\r\nL4 2 3 1.618034\r\n"
    "C5 3 0 0.618034\r\nRL 3 0 1\r\n";

// The program's own state, with the graph's view of it.
struct Rig : program::ProgramState {
    Rig() { netlist = {"", "BUTTER5", ".net"}; }
    graph::Workspace ws = workspace();

    // Start-up's own graphics part: the device, the measurements, the colours, the cursor image.
    void startGraphics() { program::startGraphics({}, layout, cursor); }

    // The netlist, its system storage, a store of segments points and the menu's entry.
    void load(std::string_view text, int outputNode, int segments = 320) {
        platform::useTestConsole();
        std::string copy(text);
        std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
        program::showReading(circuit::readNetlist(f, circuit, ota, circuit::ReadOptions{false}));
        std::fclose(f);
        numeric::allocateSystem(storage, circuit.variableCount, 1);
        settings.segmentCount = response::allocateCurveStore(store, segments, circuit.variableCount);
        plot.lastDrawnPoint = -1;
        graph::enterCircuit(plot, layout);
        settings.outputNode = outputNode;
        plot.outputVariable = circuit::variableOfNode(circuit, outputNode);
    }


    // Shows the graph with keys read one by one; returns true when it ended with Esc
    // and false when the keys ran out while it waited.
    bool show(std::vector<int> keys = {}) {
        platform::useTestConsole(std::move(keys), platform::keysNeverWaiting);
        try {
            graph::showGraph(ws);
            return true;
        } catch (const platform::KeysExhausted&) {
            return false;
        }
    }

    // The same with keys already waiting when the pass starts (the plain test console).
    bool showWithKeysWaiting(std::vector<int> keys) {
        platform::useTestConsole(std::move(keys));
        try {
            graph::showGraph(ws);
            return true;
        } catch (const platform::KeysExhausted&) {
            return false;
        }
    }

    // Every point of the store computed, holding value(i) as the output's value.
    template <class F>
    void fillOutput(F value) {
        for (int i = 0; i <= settings.segmentCount; ++i) {
            response::blockValue(store.curveStore[i], plot.outputVariable) = value(i);
            store.pointComputed[i] = true;
        }
    }

    // Scale coefficients for the present settings, as a pass sets them up.
    void setUpScales() {
        platform::withFpTraps([&] { graph::setUpScales(plot, settings, layout); });
    }

    int width() const { return layout.plotRight - layout.plotLeft; }
    int height() const { return layout.plotBottom - layout.plotTop; }
    // Framebuffer pixel at plot coordinates.
    int at(int x, int y) const { return picture::framebuffer().at(layout.plotLeft + x, layout.plotTop + y); }
};

inline std::unique_ptr<Rig> makeRig() {
    auto rig = std::make_unique<Rig>();
    rig->startGraphics();
    return rig;
}

inline Real butterworthGain(Real omega) { return 0.5L / std::sqrt(1 + std::pow(omega, 10)); }

}  // namespace graphtest
