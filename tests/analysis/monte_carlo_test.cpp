/*
 * Exercises tolerance parsing and the random-run gain envelope on two small netlists. Each run set
 * starts from a tolerance text, to which the run count, seed and distribution are added;
 * monteCarlo then returns, for each frequency, the extremes and the 5 % and 95 % points in dB.
 * Repeatability and the zero-tolerance case are compared exactly, while the RC case is compared
 * with a closed form within statistical bounds.
 */
#include "analysis/monte_carlo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "numeric/circuit_fixture.hpp"

using namespace analysis;
using numeric::testing::CircuitRun;

namespace {

// The corner is at 1 / (1000 · 1e-6) = 1000 rad/s, the single frequency the last test asks for.
constexpr std::string_view lowPass = "2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n";
constexpr std::string_view ladder =
    "3\nZ1 0 1 1\nC1 1 0 0.618034\nL2 1 2 1.618034\nC3 2 0 2\nL4 2 3 1.618034\nC5 3 0 0.618034\nRL 3 0 1\n";

// The text carries only the tolerances; runs, seed and distribution are set after parsing. A text
// that does not parse throws, so the calling test fails with the parser's message.
Tolerances parsed(std::string_view text, int runs, std::uint64_t seed = 7, bool gaussian = false) {
    std::string problem;
    auto t = parseTolerances(text, problem);
    if (!t) throw std::runtime_error(problem);
    t->runs = runs;
    t->seed = seed;
    t->gaussian = gaussian;
    return *t;
}

std::vector<Real> logSweep(Real from, Real to, int segments) {
    std::vector<Real> w;
    for (int k = 0; k <= segments; ++k) w.push_back(from * std::pow(to / from, Real(k) / segments));
    return w;
}

bool sameBits(const std::vector<Real>& a, const std::vector<Real>& b) {
    if (a.size() != b.size()) return false;
    // An x87 extended value fills 10 bytes and the rest of its storage is padding, which could
    // differ between equal values.
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], 10) != 0) return false;
    return true;
}

}  // namespace

TEST(MonteCarlo, TolerancesAreReadByKindAndByElement) {
    Tolerances t = parsed("R=1,c=5,RL=0.1", 1);
    CircuitRun run(ladder);
    for (int e = 1; e <= run.circuit->elementCount; ++e) {
        const auto& el = run.circuit->elements[e];
        // RL also begins with R, so its 0.1 shows that an element's own entry wins over the 1 of
        // its kind. The lower-case c must still reach C1, C3 and C5.
        Real want = el.name == "RL" ? 0.1L : el.name[0] == 'C' ? 5 : 0;
        EXPECT_EQ(toleranceOf(t, el), want) << el.name;
    }
    std::string problem;
    for (const char* bad : {"R", "R=", "=3", "R=-1", "R=x", "R=1,,C=2"}) {
        EXPECT_FALSE(parseTolerances(bad, problem).has_value()) << bad;
        EXPECT_NE(problem.find("inválida"), std::string::npos);
    }
}

TEST(MonteCarlo, TheSameSeedGivesTheSameEnvelopeOnAnyNumberOfThreads) {
    CircuitRun run(ladder);
    const auto w = logSweep(0.2L, 5, 64);
    const Tolerances t = parsed("C=5,L=5,R=1", 40, 12345, true);
    Spread one = monteCarlo(*run.circuit, run.ota, w, 3, t, 1);
    Spread four = monteCarlo(*run.circuit, run.ota, w, 3, t, 4);
    EXPECT_TRUE(sameBits(one.minDb, four.minDb) && sameBits(one.maxDb, four.maxDb));
    EXPECT_TRUE(sameBits(one.p05Db, four.p05Db) && sameBits(one.p95Db, four.p95Db));
    // Another seed must move the maximum; otherwise the equalities above would also hold for a
    // generator that ignores its seed.
    Spread other = monteCarlo(*run.circuit, run.ota, w, 3, parsed("C=5,L=5,R=1", 40, 54321, true), 4);
    EXPECT_FALSE(sameBits(one.maxDb, other.maxDb));
    // The nominal circuit is left as it was.
    CircuitRun fresh(ladder);
    for (int e = 1; e <= run.circuit->elementCount; ++e)
        EXPECT_EQ(run.circuit->elements[e].value[1], fresh.circuit->elements[e].value[1]);
}

TEST(MonteCarlo, WithoutToleranceTheEnvelopeIsTheNominalCurve) {
    CircuitRun run(ladder);
    const auto w = logSweep(0.2L, 5, 64);
    Spread s = monteCarlo(*run.circuit, run.ota, w, 3, parsed("", 5), 2);
    for (std::size_t k = 0; k < w.size(); ++k) {
        auto v = run.values({0, w[k]})[3];
        Real db = 10 * std::log10(v.re * v.re + v.im * v.im);
        EXPECT_EQ(s.minDb[k], db);
        EXPECT_EQ(s.maxDb[k], db);
        EXPECT_EQ(s.p05Db[k], db);
        EXPECT_EQ(s.p95Db[k], db);
    }
}

// At the corner of R·C, with R uniform within ±t: the gain -10·log10(1 + (R/R0)²) falls
// as R rises, so its 5 % point is that of R's 95 % point, R0·(1 + 0.9·t), and so on.
// With N runs a quantile q of u (uniform on [-1, 1], density 1/2) scatters by
// 2·sqrt(q·(1 - q)/N).
TEST(MonteCarlo, TheCornerOfAnRcLowPassSpreadsAsItsDistributionSays) {
    CircuitRun run(lowPass);
    const Real t = 0.1L;
    const int n = 10000;
    Spread s = monteCarlo(*run.circuit, run.ota, {1000}, 2, parsed("R=10", n, 99), 0);
    auto gainAt = [t](Real u) { return -10 * std::log10(1 + std::pow(1 + t * u, 2)); };
    // Here 2 · sqrt(0.0475 / 10000) is about 0.0044.
    const Real scatter = 2 * std::sqrt(0.05L * 0.95L / n);  // in u
    // Central difference in dB per unit of u, which turns a scatter in u into a tolerance in dB.
    auto slope = [&](Real u) { return std::fabs(gainAt(u + 1e-6L) - gainAt(u - 1e-6L)) / 2e-6L; };
    // Four standard deviations around about -3.40 dB, from 1 + 1.09² = 2.188.
    EXPECT_NEAR(double(s.p05Db[0]), double(gainAt(0.9L)), double(4 * scatter * slope(0.9L)));
    EXPECT_NEAR(double(s.p95Db[0]), double(gainAt(-0.9L)), double(4 * scatter * slope(-0.9L)));
    // The extremes lie within the tolerance and, with 10 000 runs, within 1e-3 of it.
    EXPECT_LE(s.maxDb[0], gainAt(-1));
    EXPECT_GE(s.minDb[0], gainAt(1));
    // A margin of 2e-3 is a thousandth of u's range of 2, so about ten of the 10000 runs should
    // land in it; the chance of none is about exp(-10).
    EXPECT_NEAR(double(s.maxDb[0]), double(gainAt(-1)), double(2e-3L * slope(-1)));
    EXPECT_NEAR(double(s.minDb[0]), double(gainAt(1)), double(2e-3L * slope(1)));
}
