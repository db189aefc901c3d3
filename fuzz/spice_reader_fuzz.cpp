// Arbitrary bytes as a SPICE deck: every input must end in a listing or in one of the
// reader's own stops, within its bounds of nesting and size, and a circuit that is read
// must be one the rest of the program can trust, its names one per node index.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <memory>
#include <set>
#include <string>

#include "circuit/circuit.hpp"
#include "circuit/spice_reader.hpp"
#include "circuit_check.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz_check::require;
    static auto c = std::make_unique<circuit::Circuit>();
    std::FILE* f = fuzz_check::inputFile(data, size);
    if (!f) return 0;
    circuit::ReadResult r = circuit::readSpiceDeck(f, *c);
    const bool read = !r.error;
    if (r.error) require(r.error->code == platform::codeErrorStop && !r.error->message.empty());
    std::fclose(f);
    if (!read) return 0;
    fuzz_check::checkCircuit(*c, false);
    require(static_cast<int>(c->nodeNames.size()) == c->extendedNodeCount + 1);
    require(c->nodeNamesWritten.size() == c->nodeNames.size());
    // Never two nodes with one name: the deck's own bytes tell every node apart (in any
    // case), whatever the screens make of them.
    std::set<std::string> names;
    for (int k = 0; k <= c->nodeCount; ++k) {
        std::string name = c->nodeNamesWritten[k];
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        require(names.insert(name).second);
    }
    for (int i = 1; i <= c->elementCount; ++i)
        for (long double v : c->elements[i].value) require(std::isfinite(v));
    return 0;
}
