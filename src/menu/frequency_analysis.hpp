#pragma once
// Command A: the circuit solved at one complex frequency, every nodal voltage and
// controlling current listed.  The solving and the listed lines are shared with the
// scripted runs.
#include <string>
#include <string_view>
#include <vector>

#include "graph/workspace.hpp"

namespace menu {

// Fills and solves the system at s with the arithmetic faults trapped; false when the
// system is singular.
bool solveAt(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
             numeric::ComplexFrequency s);

struct ListedValue {
    int index;  // node index, above nodeCount an extra variable
    numeric::Complex value;
};

// After a successful solve: the value of every index 1..extendedNodeCount whose voltage
// is not identically zero, in index order.
std::vector<ListedValue> listedValues(const circuit::Circuit& c, const numeric::SystemStorage& storage);

// "No: [ 1]:    0.50000000000   -0.50000000000j"; without markers the brackets go too.
// A SPICE deck's name of the index goes beside its number.
std::string valueLine(const ListedValue& v, int nodeCount, bool markers = true, std::string_view name = {});

// The question of command A: the real and imaginary parts in the axis unit, the last
// complex frequency as their defaults; the answer becomes ws.frequency (rad/s), and the
// heading line follows.
void askComplexFrequency(graph::Workspace& ws, std::string_view heading);

void analyseAtFrequency(graph::Workspace& ws);

}  // namespace menu
