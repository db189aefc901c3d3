#pragma once
// The circuit solved at one complex frequency, as command A and the scripted --at list it.
#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace response {

// Fills and solves the system at s with the arithmetic faults trapped; false when the
// system is singular.  The solution stays in the storage.  By the classic elimination,
// as command A lists it; with byEngine by the storage's engine (engine.hpp), as the
// points of a sweep are solved.  At s = 0 a deck has its DC limit (dc_point.hpp).
bool solveAt(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
             numeric::ComplexFrequency s, bool byEngine = false);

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

}  // namespace response
