#pragma once
// The netlist question of every pass of the main loop, its help screen and the file
// selection.  Returns only when a file is open.
#include <string>

#include "platform/files.hpp"

namespace shell {

struct NetlistPath {
    std::string dir;   // netlistDir, ending in "/" when not empty
    std::string name;  // netlistName
    std::string ext;   // netlistExt, with its dot
};

// The caller clears the sweep selection at the same moment (it lives above this room).
platform::File chooseNetlist(NetlistPath& path);

void showHelpScreen();
void runFileSelection();

}  // namespace shell
