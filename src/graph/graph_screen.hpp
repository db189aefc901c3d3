#pragma once
// The graph screen: passes of labels, grid, frame, reference and current curves, one
// graph command between passes, until Esc.
#include "graph/workspace.hpp"

namespace graph {

// Solves the circuit at the point's frequency (always rad/s for the stamps) and keeps
// the whole solution vector in the store; false, with the point left uncomputed, when
// the system is singular.  Touches no console: a scripted sweep runs it on threads.
bool trySolvePoint(Workspace& ws, int point);
// The same into the blocks given (values 1..store.blockValues, and their slopes when
// slopes is not null), the store untouched.
bool solvePointInto(Workspace& ws, int point, numeric::Complex* block, numeric::Complex* slopes);
// The same, and a singular system ends the program through the error stop.
void solvePoint(Workspace& ws, int point);
// While the delay or the continuous phase is shown (and the store has room for them),
// every solve keeps the slopes of the point too; a point is ready when it holds all
// the pass needs.
bool slopesKept(const Workspace& ws);
bool pointReady(const Workspace& ws, int point);

// One pass: labels, grid, frame, reference and current curves, cut short by a waiting
// key.  Scripted runs call it with every point solved to draw the whole graph.
void drawPass(Workspace& ws);

// Returns on Esc with the console back in cleared 80-column text mode.
// Whether the Monte Carlo envelope was made for the sweep and node the graph now shows.
bool envelopeFits(const Workspace& ws);

void showGraph(Workspace& ws);

}  // namespace graph
