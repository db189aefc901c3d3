#pragma once
// Room menu/: the analysis menu, one file per command; uses every room below it.
// The analysis menu: the graph questions, the graph, and the one-key command menu.
#include "graph/workspace.hpp"

namespace menu {

enum class MenuResult { restart, terminate };

MenuResult runMenu(graph::Workspace& ws);

}  // namespace menu
