#pragma once
// The output's poles and zeros, searched once for a circuit as it stands: the
// measurements (command B, the cursor's jump keys, --measure) and command Z ask of the
// same circuit again and again, and the search is what they cost (seconds on a dense
// circuit of 100 nodes).
#include <string>

#include "analysis/poles_zeros.hpp"

namespace analysis {

struct PoleZeroMemo {
    std::string key;  // what the search read, byte for byte; empty: nothing held
    PoleZeroResult result;
};

// The memo's result where it was found for this circuit (its elements, their nodes and
// values), these OTA parameters and this output; else the search's, then kept.  A
// search stopped on the way (Esc) throws through and keeps nothing.
const PoleZeroResult& polesAndZerosOnce(PoleZeroMemo& memo, const circuit::Circuit& c,
                                        const circuit::OtaParameters& ota, int outputVariable);

}  // namespace analysis
