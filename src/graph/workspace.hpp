#pragma once
// Room graph/: settings, curve store, scales, the graph screen, its keys; uses analysis/ and below.
// Everything the graph and the menu work on, gathered by the main loop.  Each piece is
// owned by the main loop; this only points at them.
#include "analysis/pole_zero_memo.hpp"
#include "circuit/circuit.hpp"
#include "graph/analysis_settings.hpp"
#include "graph/scales.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"
#include "response/point_solve.hpp"
#include "shell/netlist_prompt.hpp"

namespace graph {

struct CursorSprite;

struct Workspace {
    circuit::Circuit& circuit;
    numeric::SystemStorage& storage;
    circuit::OtaParameters& ota;
    circuit::SweepSelection& sweep;
    AnalysisSettings& settings;
    ReferenceCurve& reference;
    response::CurveStore& store;
    PlotState& plot;
    const ScreenLayout& layout;
    const shell::NetlistPath& netlist;
    numeric::ComplexFrequency& frequency;  // the complex frequency the stamps use
    CursorSprite& cursor;
    analysis::PoleZeroMemo& poleZeros;  // the output's poles and zeros as last searched
};

// The points of the sweep the graph now shows, to be solved by response/.
inline response::Sweep sweepOf(Workspace& ws) {
    return {ws.circuit, ws.ota, ws.storage, ws.store, pointGrid(ws.plot, ws.settings), slopesWanted(ws.settings),
            ws.frequency, ws.settings.solver};
}

}  // namespace graph
