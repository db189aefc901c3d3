#pragma once
// The computed response of the output node as the text table of command I and --table.
#include <string>

#include "graph/workspace.hpp"

namespace graph {

// The whole file, CR LF line ends, one row per computed point of the store.
std::string tableText(const Workspace& ws);

}  // namespace graph
