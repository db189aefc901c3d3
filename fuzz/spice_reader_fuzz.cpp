// Arbitrary bytes as a SPICE deck: every input must end in a listing or in one of the
// reader's own stops, within its bounds of nesting and size, and a circuit that is read
// must be one the rest of the program can trust, its names one per node index.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <string>

#include "circuit/circuit.hpp"
#include "circuit/spice_reader.hpp"
#include "circuit_check.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

namespace {

// The deck's folder: a small tree of files its .include and .lib lines may name, a cycle
// and a chain among them.  The deck itself is the fuzzer's input.
std::string fileTree() {
    char folder[] = "/tmp/kirvan-fuzz-includes-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    const std::string dir = folder;
    mkdir((dir + "/sub").c_str(), 0700);
    const std::pair<const char*, const char*> files[] = {
        {"a.inc", "R1 a b 1k\n.include sub/b.inc\n"},
        {"sub/b.inc", "C1 b 0 1n\n.inc c.inc\n"},
        {"sub/c.inc", "L1 b c 1u\n"},
        {"cyc.inc", "R2 a 0 1\n.include cyc.inc\n"},
        {"lib.lib", ".lib typ\n.param r=1k\nR3 a 0 {r}\n.endl\n.lib fast\n.lib sub/sec.lib inner\n.endl fast\n"},
        {"sub/sec.lib", ".lib inner\nC3 a 0 1p\n.endl\n"},
    };
    for (auto [name, text] : files) {
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
        if (!f) std::abort();
        std::fputs(text, f);
        std::fclose(f);
    }
    // Gone with the process.
    static struct Remove {
        std::string dir;
        ~Remove() { std::filesystem::remove_all(dir); }
    } remove{dir};
    return dir + "/deck.cir";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz_check::require;
    static auto c = std::make_unique<circuit::Circuit>();
    static const std::string deckName = fileTree();
    std::FILE* f = fuzz_check::inputFile(data, size);
    if (!f) return 0;
    circuit::ReadResult r = circuit::readSpiceDeck(f, *c, circuit::ReadOptions{false, deckName});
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
