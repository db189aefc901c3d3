// Arbitrary bytes as a netlist: every input must end in a listing or in one of the
// reader's own stops, and a circuit that is read must be one the rest of the program
// can trust (indices inside the maps, rows and columns numbered without gaps).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "circuit/circuit.hpp"
#include "circuit/netlist_reader.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void checkCircuit(const circuit::Circuit& c) {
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
        require(static_cast<int>(e.kind) < kindCount && e.kind != Kind::O);
        require(!e.name.empty() && e.name.size() <= 5 && kindOfLetter(e.name[0]) == e.kind);
        const auto& entry = entryOf(e.kind);
        for (int k = 1; k <= 6; ++k) {
            int limit = k <= entry.terminalCount ? c.nodeCount : k >= 5 ? c.extendedNodeCount : 0;
            require(e.node[k] <= limit);
        }
        for (int k = entry.parameterCount + 1; k <= 4; ++k) require(e.value[k] == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto c = std::make_unique<circuit::Circuit>();
    // Enough keys for the paging prompts of most inputs; ideal op amps at a multiple of
    // 16 can ask for more, and running out of keys is then the end of that input.
    platform::useTestConsole(std::vector<int>(20, platform::keyEnter));
    static const char empty = 0;
    std::FILE* f = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "r") : fmemopen(const_cast<char*>(&empty), 1, "r");
    if (!f) return 0;
    if (!size) std::fgetc(f);  // an empty file: nothing left to read
    bool read = false;
    try {
        circuit::readNetlist(f, *c, circuit::OtaParameters{});
        read = true;
    } catch (const platform::ProgramEnd& end) {
        // The error stop, a malformed number, a value beyond the real range.
        require(end.code == platform::codeErrorStop || end.code == platform::codeBadNumber ||
                end.code == platform::codeFloatOverflow);
    } catch (const platform::KeysExhausted&) {
    }
    std::fclose(f);
    if (read) checkCircuit(*c);
    return 0;
}
