#pragma once
// Start-up and the main loop: the top of the house, the one place that calls every room.
#include <string>
#include <vector>

#include "circuit/circuit.hpp"
#include "graph/analysis_settings.hpp"
#include "graph/cursor.hpp"
#include "response/curve_store.hpp"
#include "graph/workspace.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"
#include "scripted_options.hpp"
#include "shell/netlist_prompt.hpp"

namespace program {

// A parameter's integer value: leading blanks skipped, anything else not an integer is 0.
int parameterInteger(const std::string& text);

// Driver and mode for the graphics device: detection (CGA in mode 1), then parameters 2
// and 3 when exactly three parameters are given.
void selectGraphics(const std::vector<std::string>& parameters, int& driver, int& mode);

void showBanner();

// Everything that lives for the whole run.
struct ProgramState {
    graph::ScreenLayout layout;
    graph::AnalysisSettings settings;
    graph::ReferenceCurve reference;
    response::CurveStore store;
    graph::PlotState plot;
    graph::CursorSprite cursor;
    circuit::Circuit circuit;
    circuit::OtaParameters ota;
    circuit::SweepSelection sweep;
    numeric::SystemStorage storage;
    numeric::ComplexFrequency frequency;
    shell::NetlistPath netlist;
    analysis::PoleZeroMemo poleZeros;

    ProgramState() = default;
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;
    // The program's end frees everything, whichever way it ends.
    ~ProgramState() {
        response::releaseCurveStore(store);
        numeric::releaseSystem(storage);
    }

    graph::Workspace workspace() {
        return {circuit, storage, ota, sweep, settings, reference, store, plot, layout, netlist, frequency, cursor, poleZeros};
    }
};

// Start-up of the graphics device: selection, initialisation, the screen measurements,
// the plot colours and the cursor sprite, then back to text mode; a device error ends
// the program with the device's message.
void startGraphics(const std::vector<std::string>& parameters, graph::ScreenLayout& layout,
                   graph::CursorSprite& cursor);

// A SPICE deck's .ac line as the sweep settings: hertz, the scale, the two frequencies
// and the segment count.
void applyDeckSweep(const circuit::DeckSweep& sweep, graph::AnalysisSettings& settings);

// Runs the whole program and returns its exit code; the terminal is given back on every
// way out.
int run(int argc, const char* const* argv);

}  // namespace program
