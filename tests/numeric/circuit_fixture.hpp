#pragma once
// A circuit read from a netlist text, its system storage, and its node values at a
// complex frequency.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/netlist_reader.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_fixture.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"
#include "netlist_reading.hpp"

namespace numeric::testing {

struct CircuitRun {
    std::unique_ptr<circuit::Circuit> circuit = std::make_unique<circuit::Circuit>();
    circuit::OtaParameters ota;
    std::unique_ptr<OwnedSystem> system;

    // Lines may end in LF; the reader takes them as it takes CR LF.
    explicit CircuitRun(std::string_view netlist, const circuit::OtaParameters& parameters = {}) : ota(parameters) {
        platform::useTestConsole({});
        std::string text(netlist);
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        program::showReading(circuit::readNetlist(f, *circuit, ota, circuit::ReadOptions{false}));
        std::fclose(f);
        system = std::make_unique<OwnedSystem>(circuit->variableCount, 1);
    }

    SystemStorage& storage() { return system->s; }
    void build(ComplexFrequency s) { buildSystem(*circuit, ota, s, system->s); }

    // Node values 0..extendedNodeCount; nothing when the system is singular.
    std::optional<std::vector<Complex>> solve(ComplexFrequency s) {
        build(s);
        if (!solveSystem(system->s)) return std::nullopt;
        std::vector<Complex> v(circuit->extendedNodeCount + 1);
        for (int n = 0; n <= circuit->extendedNodeCount; ++n)
            v[n] = solutionValue(system->s, circuit::variableOfNode(*circuit, n));
        return v;
    }
    std::vector<Complex> values(ComplexFrequency s) {
        auto v = solve(s);
        if (!v) throw std::runtime_error("singular system");
        return *v;
    }
    circuit::ElementRecord& element(int e) { return circuit->elements[e]; }
};

// The exit code of a build and solve at s, or 0 when it ends normally.
inline int faultCode(CircuitRun& run, ComplexFrequency s) {
    try {
        run.solve(s);
    } catch (const platform::ProgramEnd& e) {
        return e.code;
    }
    return 0;
}

inline Real relativeError(Complex got, Complex want) {
    Real dr = got.re - want.re, di = got.im - want.im;
    Real scale = sqrtl(want.re * want.re + want.im * want.im);
    Real error = sqrtl(dr * dr + di * di);
    return scale > 0 ? error / scale : error;
}

}  // namespace numeric::testing
