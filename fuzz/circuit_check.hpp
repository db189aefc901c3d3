#pragma once
// What the rest of the program trusts of a circuit that a reader filled: indices inside
// the maps, rows and columns numbered without gaps, every record of a stored kind.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/console.hpp"

#include "circuit/circuit.hpp"

namespace fuzz_check {

inline void require(bool ok) {
    if (!ok) std::abort();
}

// The input as a file to read, on a fresh test console with enough keys for the paging
// prompts of most inputs (running out of keys is then the end of that input); null when
// it cannot be opened.
inline std::FILE* inputFile(const std::uint8_t* data, std::size_t size) {
    platform::useTestConsole(std::vector<int>(20, platform::keyEnter));
    static const char empty = 0;
    std::FILE* f = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "r") : fmemopen(const_cast<char*>(&empty), 1, "r");
    if (f && !size) std::fgetc(f);  // an empty file: nothing left to read
    return f;
}

// nativeNames: names of at most 5 characters whose initial is the kind's letter.
inline void checkCircuit(const circuit::Circuit& c, bool nativeNames) {
    using namespace circuit;
    require(c.nodeCount >= 0 && c.nodeCount <= maxNodeIndex);
    require(c.extendedNodeCount >= c.nodeCount && c.extendedNodeCount <= maxNodeIndex);
    require(c.variableCount >= 0 && c.variableCount <= maxVariables);
    require(c.elementCount >= 0 && c.elementCount <= maxElements);
    for (const auto* m : {&c.rowMap, &c.columnMap}) {
        require((*m)[0] == 0);
        std::set<int> seen(m->begin(), m->begin() + c.extendedNodeCount + 1);
        require(static_cast<int>(seen.size()) == c.variableCount + 1);
        require(*seen.begin() == 0 && *seen.rbegin() == c.variableCount);
    }
    for (int i = 1; i <= c.elementCount; ++i) {
        const auto& e = c.elements[i];
        // An ideal op amp keeps a record only when it has input noise, for its row.
        require(static_cast<int>(e.kind) < kindCount && (e.kind != Kind::O || e.voltageNoise > 0 || e.currentNoise > 0));
        require(!e.name.empty());
        if (nativeNames) require(e.name.size() <= 5 && kindOfLetter(e.name[0]) == e.kind);
        const auto& entry = entryOf(e.kind);
        for (int k = 1; k <= 6; ++k) {
            int limit = k <= entry.terminalCount ? c.nodeCount : k >= 5 ? c.extendedNodeCount : 0;
            require(e.node[k] <= limit);
        }
        for (int k = entry.parameterCount + 1; k <= 4; ++k) require(e.value[k] == 0);
    }
}

}  // namespace fuzz_check
