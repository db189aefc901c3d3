#pragma once
// Command I: the computed response of the output node as a text table.  The text and the
// safe file writing are shared with the scripted runs.
#include <string>
#include <string_view>

#include "graph/workspace.hpp"

namespace menu {

// netlistDir + netlistName + ".ana"
std::string defaultTableName(const shell::NetlistPath& netlist);

// The whole file, CR LF line ends, one row per computed point of the store.
std::string tableText(const graph::Workspace& ws);

// Writes text (CP437 bytes) to path (a CP437 name) by platform::writeWholeFile (a new
// file renamed over the old one when complete, links, devices and permissions as the
// file system has them).  On failure returns false with error set to the reason in
// Portuguese (CP437).
bool writeTableFile(const std::string& path, std::string_view text, std::string& error);

void printTable(graph::Workspace& ws);

// Why a write failed, in Portuguese (CP437), for a system error number.
std::string writeFailureReason(int systemErrno);

}  // namespace menu
