#pragma once
// Reads a SPICE deck: the linear subset (R L C K V I E F G H T O X, .subckt, .param,
// .ac), flattened into the same element table as the native reader fills.  Whatever it
// does not read is returned as the error, with the line number, the line and the reason.
#include <cstdio>
#include <string_view>

#include "circuit/circuit.hpp"
#include "circuit/netlist_reader.hpp"
#include "circuit/read_result.hpp"

namespace circuit {

// A name ending in .cir, .sp, .spi, .spice or .ckt, in any case.
bool isSpiceDeckName(std::string_view path);

ReadResult readSpiceDeck(std::FILE* file, Circuit& c, const ReadOptions& options = {});

// The reader the file's name asks for.
ReadResult readCircuitFile(std::FILE* file, std::string_view path, Circuit& c, const OtaParameters& ota,
                           const ReadOptions& options = {});

}  // namespace circuit
