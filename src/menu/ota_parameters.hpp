#pragma once
// Command O: the parasitic values shared by every OTA, and one pole and zero for all.
#include "graph/workspace.hpp"

namespace menu {

void setOtaParameters(graph::Workspace& ws);

}  // namespace menu
