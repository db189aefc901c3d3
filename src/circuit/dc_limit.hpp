#pragma once
// The circuit at s = 0, where the stamps in 1/s divide by zero: the limit of its response
// as s goes to 0, which is its DC solution (what ngspice's AC analysis gives at 0 Hz).
// Inductors, transformer windings and lossless lines become shorts, capacitors open,
// an RC line its resistance, an op amp GB/s a nullor; the rest is stamped at s = 0.
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.hpp"

namespace circuit {

// A short of the limit: element `element` of the circuit (its winding 1 or 2 for a
// transformer), and the extra index of the limit's record standing for it.
struct LimitShort {
    int element = 0;
    int winding = 1;
    int index = 0;
};

struct DcLimit {
    std::unique_ptr<Circuit> circuit;
    std::vector<LimitShort> shorts;
    // By element of the circuit: the limit's record that stands for it with the same
    // values (its resistance for an RC line), or 0 where its values change nothing at DC.
    std::vector<int> recordOf;
    // The slope at s = 0 has a circuit of its own only where every short carries a current
    // the limit decides and no op amp is a nullor.
    bool slopeKnown = true;
};

// The limit's circuit for the values: each short a zero-gain CCCS's sensing branch, so
// that its current is a column.  slope: the circuit of the slope's solve instead, each
// short a voltage source (its value, the winding's flux slope, set by the caller).  False
// with the reason when the limit has no circuit: a short across a voltage source, an op
// amp without feedback, more indices than the maps hold.
bool dcLimit(const Circuit& c, bool slope, DcLimit& out, std::string& reason);

}  // namespace circuit
