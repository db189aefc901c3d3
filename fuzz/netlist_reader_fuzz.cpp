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
        fuzz_check::require(end.code == platform::codeErrorStop || end.code == platform::codeBadNumber ||
                end.code == platform::codeFloatOverflow);
    } catch (const platform::KeysExhausted&) {
    }
    std::fclose(f);
    if (read) fuzz_check::checkCircuit(*c, true);
    return 0;
}
