#pragma once
// Reads a native netlist: fills the circuit, lists every element as it was understood,
// applies the merges, checks the limits, and returns the listing and the error, if any.
#include <cstdio>
#include <string>

#include "circuit/circuit.hpp"
#include "circuit/read_result.hpp"

namespace circuit {

struct ReadOptions {
    bool listing = true;   // scripted runs read without listing
    std::string fileName = {};  // as the user named it, for the errors (and a deck's includes)
};

// The lines before and after the element listing, and the limits checked there; the
// SPICE reader shares them.
void listNodeCount(const Circuit& c, Listing& out);
void finishListing(const Circuit& c, Listing& out);

// Reads the whole text and closes nothing (the caller owns the file).  The caller
// releases the curve store before and allocates the system storage after.  On an error
// the circuit holds what was read up to it and must not be used.
ReadResult readNetlist(std::FILE* file, Circuit& c, const OtaParameters& ota, const ReadOptions& options = {});

}  // namespace circuit
