// Arbitrary bytes as a netlist, and what the netlist reads as, through the search for
// poles and zeros (the output: the last node).  Every circuit must end in a result, never
// in a crash or a sanitizer report, nor in an arithmetic fault unless building its
// matrix at any frequency faults (a resistor of 0 ohms) or its values lie beyond double
// precision's range; a result that lists roots must
// list finite ones, each at least once, and a circuit of real values its complex roots
// in conjugate pairs of one multiplicity.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/poles_zeros.hpp"
#include "circuit/circuit.hpp"
#include "circuit/netlist_reader.hpp"
#include "circuit_check.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"
#include "platform/program_end.hpp"

namespace {

using fuzz_check::require;

bool realValued(const circuit::Circuit& c) {
    for (int e = 1; e <= c.elementCount; ++e) {
        const circuit::ElementRecord& el = c.elements[e];
        // Complex sources drive the circuit but leave its matrix real; X is -j/X.
        if (el.kind == circuit::Kind::X) return false;
    }
    return true;
}

// Whether the circuit's matrix builds without an arithmetic fault at a few frequencies
// no element singles out.
bool buildsCleanly(const circuit::Circuit& c) {
    numeric::SystemStorage storage;
    numeric::initSystemStorage(storage);
    if (!numeric::allocateSystem(storage, c.variableCount, 1)) return false;
    bool clean = true;
    for (numeric::ComplexFrequency s : {numeric::ComplexFrequency{0.37L, 1.13L}, numeric::ComplexFrequency{-2.9L, 0.61L},
                                        numeric::ComplexFrequency{41.0L, -7.3L}}) {
        try {
            platform::withFpTraps([&] { numeric::buildSystem(c, circuit::OtaParameters{}, s, storage); });
        } catch (const platform::ProgramEnd&) {
            clean = false;
        }
    }
    numeric::releaseSystem(storage);
    return clean;
}

// Element values beyond double precision's range (1e4520 F): the search's frequencies
// then square past long double's range too and may end in the program's own arithmetic
// fault report, as a sweep at such frequencies does.
bool withinDoubleRange(const circuit::Circuit& c) {
    for (int e = 1; e <= c.elementCount; ++e)
        for (Real v : c.elements[e].value)
            if (v != 0 && !(std::fabs(v) > 1e-300L && std::fabs(v) < 1e300L)) return false;
    return true;
}

// Sources of one phase (all real here): Cramer's numerator is then real too, and the
// zeros pair as the poles do.  Sources of different phases make it complex.
bool realSources(const circuit::Circuit& c) {
    for (int e = 1; e <= c.elementCount; ++e) {
        const circuit::ElementRecord& el = c.elements[e];
        if ((el.kind == circuit::Kind::V || el.kind == circuit::Kind::I) && el.value[2] != 0) return false;
        if (el.kind == circuit::Kind::Z && el.value[3] != 0) return false;
    }
    return true;
}

void checkRoots(const std::vector<analysis::Root>& roots, bool pairs) {
    for (const analysis::Root& r : roots) {
        require(std::isfinite(r.s.re) && std::isfinite(r.s.im) && r.multiplicity >= 1);
        if (!pairs || r.s.im == 0) continue;
        int mates = 0;
        for (const analysis::Root& o : roots)
            mates += o.s.re == r.s.re && o.s.im == -r.s.im && o.multiplicity == r.multiplicity;
        require(mates == 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto c = std::make_unique<circuit::Circuit>();
    std::FILE* f = fuzz_check::inputFile(data, size);
    if (!f) return 0;
    const bool read = !circuit::readNetlist(f, *c, circuit::OtaParameters{}).error;
    std::fclose(f);
    // Small circuits: the search is a few dense factorizations of the variables' size.
    if (!read || c->variableCount == 0 || c->variableCount > 12 || c->nodeCount == 0 || !buildsCleanly(*c)) return 0;
    const int output = circuit::variableOfNode(*c, c->nodeCount);
    analysis::PoleZeroResult r;
    try {
        r = analysis::polesAndZeros(*c, circuit::OtaParameters{}, output);
    } catch (const platform::ProgramEnd&) {
        require(!withinDoubleRange(*c));  // an arithmetic fault inside the search
    }
    if (r.status != analysis::PoleZeroStatus::ok) return 0;
    const bool pairs = realValued(*c);
    checkRoots(r.poles, pairs);
    checkRoots(r.zeros, pairs && realSources(*c));
    return 0;
}
