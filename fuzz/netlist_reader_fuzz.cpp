// Arbitrary bytes as a netlist: every input must end in a listing or in one of the
// reader's own stops, and a circuit that is read must be one the rest of the program
// can trust (indices inside the maps, rows and columns numbered without gaps).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "circuit/circuit.hpp"
#include "circuit/netlist_reader.hpp"
#include "circuit_check.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto c = std::make_unique<circuit::Circuit>();
    std::FILE* f = fuzz_check::inputFile(data, size);
    if (!f) return 0;
    circuit::ReadResult r = circuit::readNetlist(f, *c, circuit::OtaParameters{});
    const bool read = !r.error;
    // The error stop, a malformed number, a value beyond the real range.
    if (r.error)
        fuzz_check::require(r.error->code == platform::codeErrorStop || r.error->code == platform::codeBadNumber ||
                            r.error->code == platform::codeFloatOverflow);
    std::fclose(f);
    if (read) fuzz_check::checkCircuit(*c, true);
    return 0;
}
