#include "numeric/solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "numeric/circuit_fixture.hpp"
#include "numeric/plain_solver.hpp"
#include "numeric/system_fixture.hpp"
#include "platform/program_end.hpp"

using namespace numeric;
using numeric::testing::OwnedSystem;
using numeric::testing::sameBits;

namespace {

struct Outcome {
    int code = 0;  // 0 solved, 1 singular, else the fault's exit code
};

Outcome run(SystemStorage& s, bool fast, unsigned shortcuts = allShortcuts) {
    try {
        bool ok = fast ? solveSystem(s, shortcuts) : solvePlain(s);
        return {ok ? 0 : 1};
    } catch (const platform::ProgramEnd& e) {
        return {e.code};
    }
}

// Every combination of the shortcuts, all of them on first.
std::vector<unsigned> everyCombination() {
    std::vector<unsigned> all;
    for (unsigned c = allShortcuts + 1; c-- > 0;) all.push_back(c);
    return all;
}

std::string offNames(unsigned shortcuts) {
    std::string text;
    for (unsigned bit = 1; bit <= allShortcuts; bit <<= 1)
        if (!(shortcuts & bit)) text += std::string(text.empty() ? "" : ", ") + shortcutName(bit);
    return text.empty() ? "every shortcut on" : "off: " + text;
}

std::vector<const Real*> rowBlocks(const SystemStorage& s) {
    std::vector<const Real*> blocks;
    for (int i = 0; i <= s.lastRow; ++i) blocks.push_back(s.systemRe.row(i));
    return blocks;
}

std::string partText(Real v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.21Lg%s", v, std::signbit(v) && v == 0 ? "(-)" : "");
    return text;
}

// The plain loop's end for a matrix, solved once on a copy, against which the fast
// solver's ends are told apart: the same answer, the same fault, and every entry that
// counts the same to the bit, row blocks in the same order.
struct PlainEnd {
    OwnedSystem b;
    std::vector<const Real*> start;
    Outcome outcome;

    explicit PlainEnd(const SystemStorage& from) : b(from.lastRow, from.lastColumn - from.lastRow) {
        numeric::testing::copyMatrix(from, b.s);
        start = rowBlocks(b.s);
        outcome = run(b.s, false);
    }

    // Solves a (which holds the same matrix) with the shortcuts given, and compares.
    ::testing::AssertionResult matches(OwnedSystem& a, unsigned shortcuts) {
        const std::vector<const Real*> startA = rowBlocks(a.s);
        Outcome fast = run(a.s, true, shortcuts);
        if (fast.code != outcome.code)
            return ::testing::AssertionFailure() << offNames(shortcuts) << ": fast ends " << fast.code << ", plain "
                                                 << outcome.code;
        if (fast.code > 1) return ::testing::AssertionSuccess();
        // Solved, the solution columns are what counts (the columns up to each step are left
        // as the faster order leaves them); singular, the steps before it are all done.
        const int firstColumn = fast.code == 0 ? a.s.lastRow + 1 : 0;
        for (int i = 0; i <= a.s.lastRow; ++i) {
            int fromA = int(std::find(startA.begin(), startA.end(), a.s.systemRe.row(i)) - startA.begin());
            int fromB = int(std::find(start.begin(), start.end(), b.s.systemRe.row(i)) - start.begin());
            if (fromA != fromB)
                return ::testing::AssertionFailure() << offNames(shortcuts) << ": row " << i << " holds block " << fromA
                                                     << " against " << fromB;
            for (int k = firstColumn; k <= a.s.lastColumn; ++k) {
                Complex x = a.at(i, k), y = b.at(i, k);
                if (!sameBits(x.re, y.re) || !sameBits(x.im, y.im))
                    return ::testing::AssertionFailure()
                           << offNames(shortcuts) << ": entry " << i << "," << k << ": " << partText(x.re) << " "
                           << partText(x.im) << " against " << partText(y.re) << " " << partText(y.im);
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// a solved with every combination of the shortcuts, each on a copy, and at last with all
// of them on a itself (so that a sweep's next solve may follow the shape this one left).
::testing::AssertionResult sameAsPlain(OwnedSystem& a) {
    PlainEnd plain(a.s);
    OwnedSystem copy(a.s.lastRow, a.s.lastColumn - a.s.lastRow);
    for (unsigned shortcuts : everyCombination()) {
        if (shortcuts == allShortcuts) continue;
        numeric::testing::copyMatrix(a.s, copy.s);
        if (auto r = plain.matches(copy, shortcuts); !r) return r;
    }
    return plain.matches(a, allShortcuts);
}

// A circuit solved point after point with each combination of the shortcuts on a storage
// of its own, so that the shortcuts that carry over from one solve to the next (the
// build's bits, the shape followed) are taken as a sweep takes them.
struct RunsEveryWay {
    std::vector<std::unique_ptr<numeric::testing::CircuitRun>> runs;
    explicit RunsEveryWay(const std::string& netlist, const std::vector<unsigned>& combinations = everyCombination())
        : combinations(combinations) {
        for (std::size_t c = 0; c < combinations.size(); ++c)
            runs.push_back(std::make_unique<numeric::testing::CircuitRun>(netlist));
    }
    // Each run's circuit and parameters changed alike.
    template <class F>
    void change(F f) {
        for (auto& r : runs) f(*r);
    }
    ::testing::AssertionResult solve(ComplexFrequency s) {
        for (auto& r : runs) r->build(s);
        PlainEnd plain(runs[0]->storage());
        solved = plain.outcome.code == 0;
        for (std::size_t c = 0; c < runs.size(); ++c)
            if (auto r = plain.matches(*runs[c]->system, combinations[c]); !r) return r;
        return ::testing::AssertionSuccess();
    }
    std::vector<unsigned> combinations;
    bool solved = false;  // at the last point
};

}  // namespace

namespace {

// Entries as a circuit matrix holds them, and worse: exact zeros of both signs, small
// integers (ties, exact cancellation), values over a wide range, and now and then a
// magnitude whose products underflow to a signed zero.
Real randomPart(std::mt19937_64& rng, double zeroChance) {
    std::uniform_real_distribution<double> u(0, 1);
    double r = u(rng);
    if (r < zeroChance) return u(rng) < 0.5 ? 0.0L : -0.0L;
    r = u(rng);
    Real sign = u(rng) < 0.5 ? -1 : 1;
    if (r < 0.3) return sign * Real(1 + int(u(rng) * 4));
    if (r < 0.97) return sign * Real(u(rng)) * powl(10, int(u(rng) * 24) - 12);
    if (r < 0.995) return sign * Real(u(rng)) * powl(10, -2470 + int(u(rng) * 10));
    return sign * Real(u(rng)) * powl(10, 2460 + int(u(rng) * 10));
}

void fillRandom(OwnedSystem& a, std::mt19937_64& rng, double density, double partZero) {
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i <= a.s.lastRow; ++i)
        for (int k = 0; k <= a.s.lastColumn; ++k) {
            if (u(rng) < density)
                a.set(i, k, {randomPart(rng, partZero), randomPart(rng, partZero)});
            else
                a.set(i, k, {u(rng) < 0.8 ? 0.0L : -0.0L, u(rng) < 0.8 ? 0.0L : -0.0L});
        }
}

}  // namespace

TEST(SolveSystem, SameBitsAsThePlainLoopOnRandomSystems) {
    std::mt19937_64 rng(20261223);
    struct Shape {
        int rows, extra, cases;
    } shapes[] = {{0, 1, 5}, {1, 1, 300}, {2, 1, 600}, {3, 2, 600}, {4, 1, 600}, {6, 3, 400},
                  {9, 1, 300}, {20, 1, 100}, {40, 2, 30}, {64, 1, 10}, {101, 1, 6}};
    const double densities[] = {0.05, 0.2, 0.5, 1.0};
    const double partZeros[] = {0.0, 0.3, 0.7};
    int solved = 0, singular = 0, faulted = 0;
    for (const Shape& shape : shapes) {
        OwnedSystem a(shape.rows, shape.extra);
        for (int c = 0; c < shape.cases; ++c) {
            double density = densities[c % 4];
            double partZero = partZeros[(c / 4) % 3];
            fillRandom(a, rng, density, partZero);
            // Circuit matrices have their diagonal; a quarter of the cases keep one.
            if (c % 4 == 3)
                for (int i = 1; i <= shape.rows; ++i) a.set(i, i, {randomPart(rng, 0), randomPart(rng, 0.5)});
            OwnedSystem copy(shape.rows, shape.extra);
            numeric::testing::copyMatrix(a.s, copy.s);
            ASSERT_TRUE(sameAsPlain(a)) << shape.rows << "x" << shape.rows << " case " << c;
            Outcome o = run(copy.s, true);
            (o.code == 0 ? solved : o.code == 1 ? singular : faulted)++;
        }
    }
    // The mix must reach all three endings, or the comparison proves less than it seems.
    EXPECT_GT(solved, 1000);
    EXPECT_GT(singular, 50);
    EXPECT_GT(faulted, 0);
}

namespace {

// A part of a band entry: an exact zero of either sign, a small integer, a value of
// ordinary size, or one whose quotients fall just inside or just outside the range of
// doubles, so that strings of steps are taken both ways and across the border.
Real bandPart(std::mt19937_64& rng, double zeroChance, int edge) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng) < zeroChance) return u(rng) < 0.5 ? 0.0L : -0.0L;
    const Real sign = u(rng) < 0.5 ? -1 : 1;
    const Real mantissa = 1 + Real(u(rng));
    switch (edge) {
        case 1: return sign * ldexpl(mantissa, -1014 + int(u(rng) * 7));  // around 2^-1011
        case 2: return sign * ldexpl(mantissa, 1019 + int(u(rng) * 6));   // around 2^1022
        case 3: return sign * ldexpl(mantissa, -1500 - int(u(rng) * 100));
        default: return u(rng) < 0.3 ? sign * Real(1 + int(u(rng) * 3)) : sign * mantissa * powl(10, int(u(rng) * 6) - 3);
    }
}

}  // namespace

// Tridiagonal systems as ladders give, where each pivot row holds the next column and the
// right-hand side alone, with some rows scaled to the edges of the doubles' range and
// some pivots small enough to make the rows change places.
TEST(SolveSystem, SameBitsAsThePlainLoopOnBandSystems) {
    std::mt19937_64 rng(7051);
    std::uniform_real_distribution<double> u(0, 1);
    const int sizes[] = {2, 3, 4, 7, 12, 30, 64, 100};
    for (int n : sizes) {
        OwnedSystem a(n, 1);
        for (int c = 0; c < (n < 30 ? 150 : 25); ++c) {
            a.clear();
            const double zeroChance = (c % 3) * 0.3;
            const double swapChance = c % 4 == 0 ? 0.3 : 0.0;
            for (int i = 1; i <= n; ++i) {
                // Some rows take every value near one edge of the range, and the
                // right-hand side now and then lives there too.
                const int edge = u(rng) < 0.25 ? 1 + int(u(rng) * 3) : 0;
                const Real diagonal = u(rng) < swapChance ? 0.01L : 4;
                a.set(i, i, {diagonal * bandPart(rng, 0, edge), bandPart(rng, zeroChance, edge)});
                if (i > 1) a.set(i, i - 1, {bandPart(rng, zeroChance, edge), bandPart(rng, zeroChance, edge)});
                if (i < n) a.set(i, i + 1, {bandPart(rng, zeroChance, edge), bandPart(rng, zeroChance, edge)});
            }
            const int edge = c % 5 == 1 ? 1 + c % 3 : 0;
            a.set(1, n + 1, {bandPart(rng, 0, edge), bandPart(rng, zeroChance, edge)});
            if (c % 6 == 5) a.set(1 + int(u(rng) * n), n + 1, {bandPart(rng, zeroChance, 0), bandPart(rng, 0, 0)});
            ASSERT_TRUE(sameAsPlain(a)) << n << "x" << n << " case " << c;
        }
    }
}

// Quotients on either side of the edges of the doubles' range, where a step's values
// are carried as two doubles or, outside, as they are.  Row 2 has nothing in column 1,
// so step 2 divides it by a pivot of exactly 1 and its quotients are the values given;
// the rest of the system is of their size, so that a lost last bit shows in the answer.
TEST(SolveSystem, QuotientsAtTheEdgesOfTheDoublesRange) {
    const int exponents[] = {-1011, -1012, 1022, 1023, -16390};
    const Real mantissas[] = {0x8000000000000001p-63L, 0xc000000000000003p-63L, 0xffffffffffffffffp-63L,
                              0xaaaaaaaaaaaaaaabp-63L, 1};
    for (int e : exponents)
        for (Real mantissa : mantissas)
            for (int where = 0; where < 4; ++where) {
                const Real scale = ldexpl(1, e), edge = ldexpl(mantissa, e);
                OwnedSystem a(3, 1);
                a.clear();
                Complex x{1.5L * scale, -1.25L * scale}, y{-1.625L * scale, 1.375L * scale};
                Real* parts[] = {&x.re, &x.im, &y.re, &y.im};
                *parts[where] = where % 2 ? -edge : edge;
                a.set(1, 1, {1, 0});
                a.set(1, 2, {e > 0 ? 0.75L : 1536, e > 0 ? 0.5L : 512});
                a.set(1, 4, {1024 * scale, -768 * scale});
                a.set(2, 2, {1, 0});
                a.set(2, 3, x);
                a.set(2, 4, y);
                a.set(3, 3, {2, 1});
                a.set(3, 4, {0.125L, 3});
                ASSERT_TRUE(sameAsPlain(a)) << "2^" << e << " times " << double(mantissa) << " at " << where;
            }
}

namespace {

std::string fileText(const std::string& relative) {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    std::string base = root ? root : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    std::string path = base + "/" + relative;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
    return text;
}

}  // namespace

TEST(SolveSystem, SameBitsAsThePlainLoopOnCircuits) {
    std::vector<std::string> netlists = {
        fileText("bench/ladder100.net"), fileText("bench/active20.net"), fileText("bench/dense100.net"),
        fileText("examples/butter5.net"),
        // Pivots with negative real parts, merged rows and controlled sources.
        "6\nV1 1 0 1 0\nR1 1 2 1000\nC1 2 3 1e-8\nO1 0 3 4\nR2 3 4 -2000\nE1 5 0 4 2 -3\nF1 6 0 5 0 2\nR6 6 0 50\n",
        "5\nV1 1 0 2 0\nR1 1 2 500\nF1 3 0 2 0 25\nR3 3 0 200\nC3 3 0 1e-7\nH1 4 0 3 5 150\nR4 4 0 1000\nR5 5 0 50\n",
        "3\nV1 1 0 1 0\nR1 1 2 100\nU1 2 0 3 10000 1e-8\nT1 3 0 1 50 1e-8\nY1 2 0 3 0 300\nX1 3 0 -40\n",
    };
    const ComplexFrequency points[] = {{0, 1e-3L}, {0, 1}, {0, 6.3e3L}, {-1e3L, 2e4L}, {5, 0}, {0, 1e7L}};
    int compared = 0;
    for (const std::string& text : netlists) {
        ASSERT_FALSE(text.empty());
        RunsEveryWay runs(text);
        for (ComplexFrequency s : points) {
            ASSERT_TRUE(runs.solve(s)) << "at " << double(s.sigma) << " + j" << double(s.omega) << " of\n" << text;
            compared += runs.solved ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 30);
}

// Sweeps as the graph makes them, one build after another on the same storage, so that
// each solve may follow the shape of the one before: through pivots that change places
// near a cut-off, pivots with negative real parts and quotients with zero parts (-0
// parts appear), solutions with exact zero parts, complex frequencies, and an element
// value that brings entries in or takes them away halfway.
TEST(SolveSystem, SameBitsAsThePlainLoopThroughSweeps) {
    struct Sweep {
        std::string netlist;
        Real from, to, sigma;  // rad/s
        int element;           // whose first value becomes value at point 20
        Real value;
    } sweeps[] = {
        {fileText("bench/ladder100.net"), 0.2L, 5, 0, 2, 3},
        {fileText("bench/ladder100.net"), 1.5L, 2.5L, -0.01L, 1, 2},
        {fileText("bench/active20.net"), 60, 6e5L, 0, 2, 20000},
        {fileText("examples/butter5.net"), 0.05L, 20, 0, 2, 1.5L},
        // Lossless, driven by a current: the node voltages have exact zero real parts.
        {"4\nI1 0 1 1 0\nC1 1 0 1e-6\nL1 1 2 1e-3\nC2 2 0 2e-6\nL2 2 3 1e-3\nC3 3 0 1e-6\nL3 3 4 1e-3\nC4 4 0 1e-6\n",
         1e3L, 1e6L, 0, 3, 2e-3L},
        // Resistors only, one negative: real pivots of both signs, zero imaginary parts.
        {"3\nI1 0 1 1 0\nR1 1 0 100\nR2 1 2 100\nR3 2 0 -30\nR4 2 3 50\nR5 3 0 200\n", 0, 0, 0, 4, 75},
        // A negative resistor makes the rows change places at once, onto a negative pivot
        // whose row has no right-hand side yet.
        {"3\nI1 0 1 1 0\nR1 1 0 -2\nR2 1 2 1\nR3 2 0 3\nR4 2 3 1\nR5 3 0 5\n", 0, 0, 0, 4, 1.5L},
        // Node 3 hangs on two resistors to ground that cancel from point 20 on: the steps
        // before are followed, then the solve is singular and leaves the plain loop's matrix.
        {"3\nI1 0 1 1 0\nR1 1 0 10\nR2 1 2 5\nR3 2 0 7\nR4 3 0 2\nR5 3 0 4\n", 0, 0, 0, 6, -2},
        // Controlled sources and a negative resistor.
        {"5\nV1 1 0 2 0\nR1 1 2 500\nF1 3 0 2 0 25\nR3 3 0 200\nC3 3 0 1e-7\nH1 4 0 3 5 150\nR4 4 0 -1000\nR5 5 0 50\nC5 5 4 1e-6\n",
         1e2L, 1e7L, 0, 7, -300},
        // A transconductance of 0 leaves its entries out until it is given a value.
        {"4\nZ1 0 1 50\nC1 1 0 1e-6\nL1 1 2 1e-3\nC2 2 0 2e-6\nM1 3 1 0 0 1e-5\nR3 3 0 1000\nG1 0 4 3 0 1e-3 1e6 1e7\nR4 4 0 1000\n",
         1e3L, 1e6L, 0, 5, 2e-3L},
    };
    for (const Sweep& sweep : sweeps) {
        ASSERT_FALSE(sweep.netlist.empty());
        RunsEveryWay runs(sweep.netlist);
        for (int i = 0; i <= 40; ++i) {
            const Real omega = sweep.from == 0 ? 0 : sweep.from * powl(sweep.to / sweep.from, i / 40.0L);
            runs.change([&](numeric::testing::CircuitRun& run) {
                if (i == 10) run.ota.otaGin = 1e-4L;  // an entry more for every G element
                if (i == 30) run.ota.otaGin = 0;
                if (i == 20) run.element(sweep.element).value[1] = sweep.value;
                if (sweep.from == 0) run.element(2).value[1] = 100 + 7 * i;
            });
            ASSERT_TRUE(runs.solve({sweep.sigma, omega})) << sweep.netlist << "at " << double(omega) << ", point " << i;
        }
    }
}

// Random circuits of resistors (some negative), capacitors, inductors, current sources
// of any phase and transconductances, on few nodes so that parts of the network hang
// apart, each solved at a run of frequencies: real and imaginary matrices, pivots of
// both signs, exact zero parts and zero multipliers, with the shape of each solve
// followed by the next.
TEST(SolveSystem, SameBitsAsThePlainLoopOnRandomCircuitsSolvedAgain) {
    std::mt19937_64 rng(4417);
    std::uniform_real_distribution<double> u(0, 1);
    auto pick = [&](int count) { return int(u(rng) * count); };
    auto value = [&](bool allowNegative) {
        double v = std::pow(10.0, pick(5) - 2) * (1 + pick(9));
        return allowNegative && u(rng) < 0.2 ? -v : v;
    };
    for (int c = 0; c < 2000; ++c) {
        const int nodes = 2 + pick(7);
        std::string text = std::to_string(nodes) + "\n";
        const int elements = nodes + pick(2 * nodes);
        for (int e = 1; e <= elements; ++e) {
            int a = pick(nodes + 1), b = pick(nodes + 1);
            if (a == b) b = (a + 1) % (nodes + 1);
            const int kind = pick(c % 3 == 0 ? 2 : 5);  // a third of the circuits resistive
            char line[160];
            if (kind == 0)
                std::snprintf(line, sizeof line, "R%d %d %d %g\n", e, a, b, value(true));
            else if (kind == 1)
                std::snprintf(line, sizeof line, "I%d %d %d %g %g\n", e, a, b, u(rng) < 0.5 ? -1.0 : 1.0, pick(3) - 1.0);
            else if (kind == 2)
                std::snprintf(line, sizeof line, "C%d %d %d %g\n", e, a, b, value(false) * 1e-6);
            else if (kind == 3)
                std::snprintf(line, sizeof line, "L%d %d %d %g\n", e, a, b, value(false) * 1e-3);
            else
                std::snprintf(line, sizeof line, "M%d %d %d %d %g %g\n", e, a, b, pick(nodes + 1), value(true) * 1e-3, 0.0);
            text += line;
        }
        // All shortcuts, and one combination in turn, each circuit through its points.
        RunsEveryWay runs(text, {allShortcuts, unsigned(c) % allShortcuts});
        for (int i = 0; i < 8; ++i) {
            const ComplexFrequency s{0, c % 3 == 0 ? 0 : 100 * powl(10, i / 2.0L)};
            ASSERT_TRUE(runs.solve(s)) << text << "at " << double(s.omega);
        }
    }
}

TEST(SolveSystem, OneByOne) {
    OwnedSystem a(1, 1);
    a.clear();
    a.set(1, 1, {2, 0});
    a.set(1, 2, {4, 2});
    a.set(0, 2, {7, -7});  // whatever the stamps left in row 0
    ASSERT_TRUE(solveSystem(a.s));
    EXPECT_TRUE(sameBits(solutionValue(a.s, 1).re, 2.0L) && sameBits(solutionValue(a.s, 1).im, 1.0L));
    EXPECT_TRUE(sameBits(solutionValue(a.s, 0).re, 0.0L) && sameBits(solutionValue(a.s, 0).im, 0.0L));
}

TEST(SolveSystem, PivotChoice) {
    // Which row block ends at index 1 tells which row was the first pivot.
    struct Case {
        Complex first, later;
        bool exchanged;
    } cases[] = {
        {{1, 0}, {0, 1}, false},      // equal measures: the first row stays
        {{0.8L, 0.8L}, {1.5L, 0}, false},  // |re| + |im| = 1.6 beats 1.5, whatever the moduli
        {{1.4L, 0}, {0.8L, -0.7L}, true},  // 1.5 beats 1.4
        {{0, 0}, {-1e-30L, 0}, true},      // any non-zero beats 0
        {{-3, 0}, {0, 3}, false},
    };
    for (const Case& c : cases) {
        OwnedSystem a(2, 1);
        a.clear();
        a.set(1, 1, c.first);
        a.set(2, 1, c.later);
        a.set(1, 2, {1, 0});
        a.set(2, 2, {0, 2});
        a.set(1, 3, {1, 1});
        a.set(2, 3, {3, 0});
        const Real* firstBlock = a.s.systemRe.row(1);
        OwnedSystem b(2, 1);
        numeric::testing::copyMatrix(a.s, b.s);
        ASSERT_TRUE(sameAsPlain(b));
        ASSERT_TRUE(solveSystem(a.s));
        EXPECT_EQ(a.s.systemRe.row(1) != firstBlock, c.exchanged) << double(c.first.re) << " " << double(c.later.re);
        EXPECT_EQ(a.s.systemIm.row(1) == a.s.systemRe.row(1), false);
    }
}

TEST(SolveSystem, SingularExactlyWhenThePivotIsZero) {
    struct Case {
        Real pivot;
        bool solved;
    } cases[] = {{1e-30L, true}, {1e-2400L, true}, {0, false}, {-0.0L, false}};
    for (const Case& c : cases) {
        OwnedSystem a(3, 1);
        a.clear();
        a.set(1, 1, {2, 0});
        a.set(2, 1, {1, 0});
        a.set(1, 2, {1, 0});
        a.set(2, 2, {0.5L, 0});  // column 2 from row 2 down becomes 0 after step 1
        a.set(3, 3, {c.pivot, 0});
        a.set(1, 4, {1, 0});
        a.set(3, 4, {c.pivot, c.pivot});
        a.set(2, 3, {1, 0});
        EXPECT_FALSE(solveSystem(a.s));  // column 2 is all zero from row 2 down
    }
    for (const Case& c : cases) {
        OwnedSystem a(2, 1);
        a.clear();
        a.set(1, 1, {3, 0});
        a.set(2, 2, {0, c.pivot});
        a.set(2, 3, {c.pivot, 0});
        a.set(1, 3, {3, 3});
        EXPECT_EQ(solveSystem(a.s), c.solved) << double(c.pivot);
        if (c.solved) {
            EXPECT_EQ(solutionValue(a.s, 2).im, -1);  // x/(j·x) = -j
        }
    }
}

TEST(SolveSystem, SingularLeavesEarlierStepsDone) {
    OwnedSystem a(3, 1);
    a.clear();
    a.set(1, 1, {2, 0});
    a.set(1, 2, {4, 0});
    a.set(2, 1, {1, 0});
    a.set(2, 2, {2, 0});  // row 2 is half of row 1: column 2 vanishes below row 1
    a.set(3, 3, {1, 0});
    a.set(1, 4, {2, 0});
    OwnedSystem b(3, 1);
    numeric::testing::copyMatrix(a.s, b.s);
    EXPECT_TRUE(sameAsPlain(a));
    EXPECT_FALSE(solveSystem(b.s));
    EXPECT_EQ(b.at(1, 2).re, 2);  // step 1 divided the pivot row
    EXPECT_EQ(b.at(2, 4).re, -1);  // and eliminated below it
}

TEST(SolveSystem, NothingToEliminate) {
    OwnedSystem a(0, 2);
    a.set(0, 0, {5, 5});
    a.set(0, 1, {-0.0L, 3});
    a.set(0, 2, {1, 1});
    EXPECT_TRUE(solveSystem(a.s));
    for (int k = 1; k <= 2; ++k) EXPECT_TRUE(sameBits(a.at(0, k).re, 0.0L) && sameBits(a.at(0, k).im, 0.0L));
    EXPECT_EQ(a.at(0, 0).re, 5);  // column 0 is never touched
}

TEST(SolveSystem, OverflowIsAFault) {
    OwnedSystem a(1, 1);
    a.clear();
    a.set(1, 1, {1e-2000L, 0});
    a.set(1, 2, {1e3000L, 0});
    EXPECT_EQ(run(a.s, true).code, platform::codeFloatOverflow);
}

TEST(SolveSystem, AZeroMultiplierStillTurnsMinusZeroIntoPlusZero) {
    // Row 2 has nothing in column 1, yet step 1 changes its right-hand side -0 + j0:
    // the product 0·(-1 + j0) has the real part -0, and -0 - (-0) is +0.  Step 2 divides
    // (+0, +0) by -1 and gets (+0, -0); had step 1 skipped the row, it would get (+0, +0).
    for (bool fast : {true, false}) {
        OwnedSystem a(2, 1);
        a.clear();
        a.set(1, 1, {1, 0});
        a.set(1, 3, {-1, 0});
        a.set(2, 2, {-1, 0});
        a.set(2, 3, {-0.0L, 0});
        ASSERT_TRUE(fast ? solveSystem(a.s) : solvePlain(a.s));
        EXPECT_TRUE(sameBits(solutionValue(a.s, 2).re, 0.0L)) << fast;
        EXPECT_TRUE(sameBits(solutionValue(a.s, 2).im, -0.0L)) << fast;
    }
}

// An entry the build left at zero, written afterwards (a change of one value without a
// new build), is part of the next solve: in full, and when the solve would follow the
// shape the last one left.
TEST(SolveSystem, AnEntryWrittenAfterTheBuildIsSolvedWith) {
    const std::string ladder = "3\nI1 0 1 1 0\nR1 1 0 100\nR2 1 2 100\nC1 2 0 1e-6\nR3 2 3 100\nC2 3 0 1e-6\n";
    for (unsigned shortcuts : {allShortcuts, allShortcuts & ~shortcutFollowShape, 0u}) {
        numeric::testing::CircuitRun run(ladder);
        run.build({0, 1e4L});
        ASSERT_TRUE(solveSystem(run.storage(), shortcuts));  // the shape to follow
        run.build({0, 1e4L});
        const Complex before = [&] {
            numeric::testing::CircuitRun untouched(ladder);
            untouched.build({0, 1e4L});
            EXPECT_TRUE(solveSystem(untouched.storage()));
            return solutionValue(untouched.storage(), 3);
        }();
        // Row 3 has nothing in column 1: a coupling from node 1 straight into node 3.
        ASSERT_TRUE(sameBits(entry(run.storage(), 3, 1).re, 0) && sameBits(entry(run.storage(), 3, 1).im, 0));
        setEntry(run.storage(), 3, 1, {0.5L, 0});
        PlainEnd plain(run.storage());
        ASSERT_TRUE(plain.matches(*run.system, shortcuts));
        EXPECT_FALSE(sameBits(solutionValue(run.storage(), 3).re, before.re)) << offNames(shortcuts);
    }
}

#ifdef KIRVAN_CHECKS
// The check build proves the bits against the matrix before each solve, so a write that
// went past setEntry stops the program instead of being silently left out.
TEST(SolveSystemDeathTest, AWritePastTheBitsIsCaughtBeforeTheSolve) {
    numeric::testing::CircuitRun run("2\nI1 0 1 1 0\nR1 1 0 100\nR2 1 2 100\nR3 2 0 100\n");
    run.build({0, 0});
    MatrixRows::of(run.storage().systemRe)[2][3] = 0.5L;  // the build left it at zero
    EXPECT_DEATH(solveSystem(run.storage()), "pattern bits");
}
#endif
