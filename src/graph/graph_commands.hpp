#pragma once
// The one-key commands between two passes of the graph screen: zoom and pan of both
// axes (moving the stored solutions with the frequency axis), output node, resolution,
// grid and phase display, sweep steps and the cursor.
#include "graph/workspace.hpp"

namespace graph {

// key: upper-cased; 0 announces an extended key, whose scan code is read here.  Esc is
// the graph screen's own; here it, like every key without a command, changes nothing.
void applyGraphCommand(Workspace& ws, int key);
void applyExtendedCommand(Workspace& ws, int scanCode);

}  // namespace graph
