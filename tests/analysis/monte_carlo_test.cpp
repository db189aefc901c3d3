#include "analysis/monte_carlo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/cp437.hpp"

#include "numeric/circuit_fixture.hpp"

using namespace analysis;
using numeric::testing::CircuitRun;

namespace {

// The corner is at 1 / (1000 · 1e-6) = 1000 rad/s, the single frequency the last test asks for.
constexpr std::string_view lowPass = "2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n";
constexpr std::string_view ladder =
    "3\nZ1 0 1 1\nC1 1 0 0.618034\nL2 1 2 1.618034\nC3 2 0 2\nL4 2 3 1.618034\nC5 3 0 0.618034\nRL 3 0 1\n";

Tolerances parsed(const circuit::Circuit& c, std::string_view text, int runs, std::uint64_t seed = 7,
                  bool gaussian = false) {
    std::string problem;
    auto t = parseTolerances(text, c, problem);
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
    CircuitRun run(ladder);
    Tolerances t = parsed(*run.circuit, "R=1,c=5,RL=0.1", 1);
    for (int e = 1; e <= run.circuit->elementCount; ++e) {
        const auto& el = run.circuit->elements[e];
        Real want = el.name == "RL" ? 0.1L : el.name[0] == 'C' ? 5 : 0;
        EXPECT_EQ(toleranceOf(t, el), want) << el.name;
    }
}

// Every refusal names the part it refuses, in the console's code page; a name that no
// element answers to is refused as a typo rather than read as "no spread".
TEST(MonteCarlo, TolerancesNothingAnswersToOrThatTurnASignAreRefused) {
    CircuitRun run(ladder);  // Z, C, L and one R named RL
    const struct {
        const char* text;
        std::string_view reason;
    } cases[] = {
        {"R", "tolerância inválida: R"_cp},
        {"R=", "tolerância inválida: R="_cp},
        {"=3", "tolerância inválida: =3"_cp},
        {"R=-1", "tolerância inválida: R=-1"_cp},
        {"R=x", "tolerância inválida: R=x"_cp},
        {"R=1,,C=2", "tolerância inválida: "_cp},
        {"R=1e5000", "tolerância inválida: R=1e5000"_cp},
        {"RZZ=5", "nenhum elemento com este nome: RZZ=5"},
        {"C=1,rl=1,rx=2", "nenhum elemento com este nome: rx=2"},
        {"W=5", "nenhum elemento com este nome: W=5"},           // no kind has the letter W
        {"Q=5", "nenhum elemento deste tipo no circuito: Q=5"},  // a kind, but none here
        {"R=100", "tolerância de 100 % ou mais: R=100"_cp},
        {"C3=250", "tolerância de 100 % ou mais: C3=250"_cp},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(parseTolerances(c.text, *run.circuit, problem).has_value()) << c.text;
        EXPECT_EQ(problem, c.reason) << c.text;
    }
    std::string problem;
    for (const char* good : {"", "R=99.999", "l2=1,L4=0", "Z=1", "c=5,RL=0.1"})
        EXPECT_TRUE(parseTolerances(good, *run.circuit, problem).has_value()) << good << ": " << problem;
}

TEST(MonteCarlo, ASeedTakesTheWholeRangeOfThirtyTwoBits) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> seed;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"32768", 32768},
        {"4294967295", 4294967295u},
        {"-1", ~std::uint64_t(0)},  // as the menu's 16-bit seeds have always been
        {"-2147483648", std::uint64_t(-2147483648ll)},
        {"4294967296", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSeed(c.text), c.seed) << c.text;
}

TEST(MonteCarlo, TheSameSeedGivesTheSameEnvelopeOnAnyNumberOfThreads) {
    CircuitRun run(ladder);
    const auto w = logSweep(0.2L, 5, 64);
    const Tolerances t = parsed(*run.circuit, "C=5,L=5,R=1", 40, 12345, true);
    Spread one = monteCarlo(*run.circuit, run.ota, w, 3, t, 1);
    Spread four = monteCarlo(*run.circuit, run.ota, w, 3, t, 4);
    EXPECT_TRUE(sameBits(one.minDb, four.minDb) && sameBits(one.maxDb, four.maxDb));
    EXPECT_TRUE(sameBits(one.p05Db, four.p05Db) && sameBits(one.p95Db, four.p95Db));
    Spread other = monteCarlo(*run.circuit, run.ota, w, 3, parsed(*run.circuit, "C=5,L=5,R=1", 40, 54321, true), 4);
    EXPECT_FALSE(sameBits(one.maxDb, other.maxDb));
    // The nominal circuit is left as it was.
    CircuitRun fresh(ladder);
    for (int e = 1; e <= run.circuit->elementCount; ++e)
        EXPECT_EQ(run.circuit->elements[e].value[1], fresh.circuit->elements[e].value[1]);
}

// On a ladder the sparse engine solves the runs: the envelope is the classic
// elimination's to far below a printed digit, and the same on any number of threads.
TEST(MonteCarlo, TheSparseEngineGivesTheClassicEnvelope) {
    std::string rc = "40\r\nV1 1 0 1\r\n";
    for (int k = 1; k < 40; ++k)
        rc += "R" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 1000\r\nC" +
              std::to_string(k) + " " + std::to_string(k + 1) + " 0 1e-9\r\n";
    CircuitRun run(rc);
    const auto w = logSweep(1e3L, 1e7L, 64);
    const Tolerances t = parsed(*run.circuit, "C=5,R=1", 30, 77, true);
    Spread classic = monteCarlo(*run.circuit, run.ota, w, 40, t, 3, numeric::SolverChoice::classic);
    Spread sparse = monteCarlo(*run.circuit, run.ota, w, 40, t, 3, numeric::SolverChoice::sparse);
    Spread one = monteCarlo(*run.circuit, run.ota, w, 40, t, 1, numeric::SolverChoice::sparse);
    EXPECT_TRUE(sameBits(one.minDb, sparse.minDb) && sameBits(one.p95Db, sparse.p95Db));
    EXPECT_FALSE(sameBits(classic.maxDb, sparse.maxDb));  // (so the sparse engine ran)
    for (std::size_t k = 0; k < w.size(); ++k) {
        EXPECT_NEAR(double(sparse.minDb[k]), double(classic.minDb[k]), 1e-10) << k;
        EXPECT_NEAR(double(sparse.maxDb[k]), double(classic.maxDb[k]), 1e-10) << k;
        EXPECT_NEAR(double(sparse.p05Db[k]), double(classic.p05Db[k]), 1e-10) << k;
    }
}

TEST(MonteCarlo, WithoutToleranceTheEnvelopeIsTheNominalCurve) {
    CircuitRun run(ladder);
    const auto w = logSweep(0.2L, 5, 64);
    Spread s = monteCarlo(*run.circuit, run.ota, w, 3, parsed(*run.circuit, "", 5), 2);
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
    Spread s = monteCarlo(*run.circuit, run.ota, {1000}, 2, parsed(*run.circuit, "R=10", n, 99), 0);
    auto gainAt = [t](Real u) { return -10 * std::log10(1 + std::pow(1 + t * u, 2)); };
    const Real scatter = 2 * std::sqrt(0.05L * 0.95L / n);  // in u
    auto slope = [&](Real u) { return std::fabs(gainAt(u + 1e-6L) - gainAt(u - 1e-6L)) / 2e-6L; };
    EXPECT_NEAR(double(s.p05Db[0]), double(gainAt(0.9L)), double(4 * scatter * slope(0.9L)));
    EXPECT_NEAR(double(s.p95Db[0]), double(gainAt(-0.9L)), double(4 * scatter * slope(-0.9L)));
    // The extremes lie within the tolerance and, with 10 000 runs, within 1e-3 of it.
    EXPECT_LE(s.maxDb[0], gainAt(-1));
    EXPECT_GE(s.minDb[0], gainAt(1));
    EXPECT_NEAR(double(s.maxDb[0]), double(gainAt(-1)), double(2e-3L * slope(-1)));
    EXPECT_NEAR(double(s.minDb[0]), double(gainAt(1)), double(2e-3L * slope(1)));
}

// Normal within 3σ = t: even at 99 % no run's R reaches 0 (a gain of 0 dB) or beyond, and
// every gain lies within what R0·(1 ± t) gives.
TEST(MonteCarlo, ANormalSpreadStaysWithinItsTolerance) {
    CircuitRun run(lowPass);
    const Real t = 0.99L;
    Spread s = monteCarlo(*run.circuit, run.ota, {1000}, 2, parsed(*run.circuit, "R=99", 20000, 5, true), 0);
    auto gainAt = [t](Real u) { return -10 * std::log10(1 + std::pow(1 + t * u, 2)); };
    EXPECT_LE(s.maxDb[0], gainAt(-1));
    EXPECT_GE(s.minDb[0], gainAt(1));
}
