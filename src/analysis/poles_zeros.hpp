#pragma once
// Analysis: quantities derived from solved circuits.  Here the natural frequencies of a
// circuit (the zeros of its system determinant as a function of s) and the zeros of one
// output's voltage, every one polished on the circuit itself and their count checked.
#include <string>
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"

namespace analysis {

struct Root {
    numeric::Complex s;  // rad/s
    int multiplicity = 1;
};

enum class PoleZeroStatus {
    ok,
    notRational,    // a U or T line: its admittances are not rational in s
    singular,       // the system is singular at every s
    countMismatch,  // the argument principle counts other roots than were found
    outOfScale,     // the search's pencil cannot be factored at the circuit's scale
    noMemory,       // no room for the search's systems
    farMissed,      // every root out to searchedRadius was found, but more lie beyond it
    unreached,      // every root out to searchedRadius was found; beyond, nothing could be searched
};

struct PoleZeroResult {
    PoleZeroStatus status = PoleZeroStatus::ok;
    std::string element;       // the line that makes the circuit not rational
    long double searchedRadius = 0;  // rad/s, for farMissed and unreached
    std::vector<Root> poles;   // a complex pair as two roots; ordered by |s|, then Im
    std::vector<Root> zeros;   // of the output's voltage; those equal to a pole cancelled
    bool zerosDefined = false; // an output was given, a source drives it and it is not 0
    bool zerosMissed = false;  // the numerator's roots far out were counted, not all found
};

// outputVariable: the column of the output's voltage (0: the poles alone).  The OTA
// parameters are part of the circuit, as for every solve.
PoleZeroResult polesAndZeros(const circuit::Circuit& c, const circuit::OtaParameters& ota, int outputVariable);

// Why a result holds no list (CP437, highlight markers), or empty when it is ok.
std::string poleZeroProblem(const PoleZeroResult& r);

// f0 = |s| and Q = |s| / (-2 Re s); Q is infinite on the jω axis and 0/0 at s = 0.
Real naturalFrequency(numeric::Complex s);
Real qualityFactor(numeric::Complex s);

}  // namespace analysis
