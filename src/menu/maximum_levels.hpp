#pragma once
// Commands N and X: the largest level reached over the computed points, at every node
// and at the input of every OTA.
#include "graph/workspace.hpp"

namespace menu {

void nodeLevels(graph::Workspace& ws);
void otaInputLevels(graph::Workspace& ws);

}  // namespace menu
