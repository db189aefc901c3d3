// Arbitrary texts as a tolerance list and as a seed, on an RC low-pass whose source is
// a third element with a tolerance of its own.  An accepted list must give every
// element a tolerance from 0 to below 100 % that the text names, and two Monte Carlo
// runs at the corner must stay within what the extremes of R, C and the source give in
// closed form; a refused one names a part of the text.  A seed is accepted exactly when
// it is a whole number from -2^31 to 2^32 - 1.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "analysis/monte_carlo.hpp"
#include "circuit/netlist_reader.hpp"
#include "platform/console.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::unique_ptr<circuit::Circuit> lowPass() {
    platform::useTestConsole();
    auto c = std::make_unique<circuit::Circuit>();
    static char text[] = "2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n";
    std::FILE* f = fmemopen(text, sizeof text - 1, "r");
    circuit::readNetlist(f, *c, {}, circuit::ReadOptions{false});
    std::fclose(f);
    return c;
}

void checkSeed(const std::string& text) {
    std::optional<std::uint64_t> seed = analysis::parseSeed(text);
    bool digits = !text.empty() && text.size() <= 11;
    for (std::size_t i = 0; i < text.size(); ++i)
        digits = digits && (std::isdigit(static_cast<unsigned char>(text[i])) || (i == 0 && (text[0] == '-' || text[0] == '+')));
    digits = digits && std::isdigit(static_cast<unsigned char>(text.back()));
    long long v = digits ? std::strtoll(text.c_str(), nullptr, 10) : 0;
    const bool inRange = digits && v >= -2147483648ll && v <= 4294967295ll;
    check(seed.has_value() == inRange);
    if (seed) check(*seed == static_cast<std::uint64_t>(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<circuit::Circuit> c = lowPass();
    if (size > 256) size = 256;
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkSeed(text);

    std::string problem;
    std::optional<analysis::Tolerances> t = analysis::parseTolerances(text, *c, problem);
    if (!t) {
        // "why: part", the part a piece of the text between commas
        const std::size_t colon = problem.find(": ");
        check(colon != std::string::npos);
        check(text.find(problem.substr(colon + 2)) != std::string::npos);
        return 0;
    }
    Real share[4] = {};
    for (int e = 1; e <= c->elementCount; ++e) {
        const Real p = analysis::toleranceOf(*t, c->elements[e]);
        check(p >= 0 && p < 100);
        share[e] = p / 100;
    }
    // Elements 1, 2, 3: V1, R1, C1.  At ω = 1/(R0·C0) the gain is |V|² / (1 + (RC/R0C0)²).
    t->runs = 2;
    t->gaussian = size & 1;
    t->seed = size;
    analysis::Spread s = analysis::monteCarlo(*c, {}, {1000}, 2, *t, 1);
    auto db = [](Real v, Real rc) { return 10 * std::log10(v * v / (1 + rc * rc)); };
    const Real slack = 1e-9L;
    const Real lo = db(1 - share[1], (1 + share[2]) * (1 + share[3])), hi = db(1 + share[1], (1 - share[2]) * (1 - share[3]));
    check(s.minDb[0] >= lo - slack && s.maxDb[0] <= hi + slack);
    return 0;
}
