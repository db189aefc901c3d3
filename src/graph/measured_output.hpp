#pragma once
// The measurements of the output node over the present sweep range, for the cursor's
// jump keys, the menu's listing and the scripted runs alike.
#include <optional>

#include "analysis/measurements.hpp"
#include "graph/workspace.hpp"

namespace graph {

// Solves the circuit at every point of the sweep the settings describe and refines each
// measurement between the points that bracket it.  Long work (the poles and zeros of a
// large circuit): each solve counts as a step of the work watched, where it may stop
// (platform::WorkStopped), leaving everything as it was.
analysis::Measurements measureOutput(Workspace& ws, Real levelDb, analysis::LevelFrom from = analysis::LevelFrom::peak);
// The output node's voltage at one frequency of the axis; nothing when singular there.
std::optional<numeric::Complex> outputAt(Workspace& ws, Real frequency);

}  // namespace graph
