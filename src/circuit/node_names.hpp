#pragma once
// A SPICE deck's nodes by name, for the output-node question and --node alike.
#include <string_view>
#include <vector>

#include "circuit/circuit.hpp"

namespace circuit {

// The nodes (1..nodeCount) whose name as the deck writes it is this text, in any case;
// when none is, those whose name as the screens show it (CP437, "?" for what CP437
// lacks) is this text, which may be more than one.  Empty for a native netlist.
std::vector<int> nodesNamed(const Circuit& c, std::string_view written, std::string_view shown);

}  // namespace circuit
