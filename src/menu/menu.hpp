#pragma once
// Room menu/: the analysis menu, one file per command; uses every room below it.
// The analysis menu: the graph questions, the graph, and the one-key command menu.
#include "graph/workspace.hpp"

namespace menu {

enum class MenuResult { restart, terminate };

MenuResult runMenu(graph::Workspace& ws);

// The first of the horizontal questions: the segment count, within what free memory
// allows (64 at least, or the program ends with "Memoria insuficiente" before asking),
// then the store made for it and reported.  A store still refused ends the program with
// the heap overflow error.
void askSegments(response::CurveStore& store, graph::AnalysisSettings& settings, int variableCount);

}  // namespace menu
