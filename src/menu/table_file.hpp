#pragma once
// Command I: the computed response of the output node as a text table (the text is the
// graph's, the safe writing the shell's, both shared with the scripted runs).
#include <string>
#include <string_view>

#include "graph/workspace.hpp"

namespace menu {

// netlistDir + netlistName + ".ana"
std::string defaultTableName(const shell::NetlistPath& netlist);

void printTable(graph::Workspace& ws);

}  // namespace menu
