#pragma once
// Reads a netlist, lists every element as it was understood, applies the merges, checks
// the limits.  Every failure ends the program.
#include <cstdio>

#include "circuit/circuit.hpp"

namespace circuit {

struct ReadOptions {
    bool listing = true;  // scripted runs read without listing
};

// The lines before and after the element listing, and the limit checked at the end;
// the SPICE reader shares them.
void listNodeCount(const Circuit& c, bool listing);
void finishListing(const Circuit& c, bool listing);

// Reads the whole text and closes nothing (the caller owns the file).  The caller
// releases the curve store before and allocates the system storage after (readCircuit
// in program.cpp).
void readNetlist(std::FILE* file, Circuit& c, const OtaParameters& ota, const ReadOptions& options = {});

}  // namespace circuit
