#pragma once
// Commands M and P: browse the element table to retype values or to pick the parameter
// that the graph keys M and N step.
#include "graph/workspace.hpp"

namespace menu {

void editParameters(graph::Workspace& ws);
void selectSweepParameter(graph::Workspace& ws);

}  // namespace menu
