#include "numeric/solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numeric/reference_solver.hpp"
#include "numeric/system_fixture.hpp"
#include "platform/program_end.hpp"

using namespace numeric;
using numeric::testing::OwnedSystem;
using numeric::testing::sameBits;

namespace {

// Solves a copy with each solver and tells whether the two end the same: the same
// answer, the same fault, and every entry of the matrix the same to the bit, row blocks
// in the same order.
struct Outcome {
    int code = 0;  // 0 solved, 1 singular, else the fault's exit code
};

Outcome run(SystemStorage& s, bool fast) {
    try {
        bool ok = fast ? solveSystem(s)
                       : platform::withFpTraps([&] { return reference::solvePlain(s); });
        return {ok ? 0 : 1};
    } catch (const platform::ProgramEnd& e) {
        return {e.code};
    }
}

::testing::AssertionResult sameAsPlain(OwnedSystem& a) {
    OwnedSystem b(a.s.lastRow, a.s.lastColumn - a.s.lastRow);
    numeric::testing::copyMatrix(a.s, b.s);
    std::vector<Real*> startA(a.s.systemRe.rows, a.s.systemRe.rows + a.s.lastRow + 1);
    std::vector<Real*> startB(b.s.systemRe.rows, b.s.systemRe.rows + b.s.lastRow + 1);
    Outcome fast = run(a.s, true);
    Outcome plain = run(b.s, false);
    if (fast.code != plain.code)
        return ::testing::AssertionFailure() << "fast ends " << fast.code << ", plain " << plain.code;
    if (fast.code > 1) return ::testing::AssertionSuccess();
    for (int i = 0; i <= a.s.lastRow; ++i) {
        int fromA = int(std::find(startA.begin(), startA.end(), a.s.systemRe.rows[i]) - startA.begin());
        int fromB = int(std::find(startB.begin(), startB.end(), b.s.systemRe.rows[i]) - startB.begin());
        if (fromA != fromB) return ::testing::AssertionFailure() << "row " << i << " holds block " << fromA << " against " << fromB;
        for (int k = 0; k <= a.s.lastColumn; ++k) {
            Complex x = a.at(i, k), y = b.at(i, k);
            if (!sameBits(x.re, y.re) || !sameBits(x.im, y.im))
                return ::testing::AssertionFailure()
                       << "entry " << i << "," << k << ": " << double(x.re) << (std::signbit(x.re) ? "(-)" : "") << " "
                       << double(x.im) << (std::signbit(x.im) ? "(-)" : "") << " against " << double(y.re)
                       << (std::signbit(y.re) ? "(-)" : "") << " " << double(y.im) << (std::signbit(y.im) ? "(-)" : "");
        }
    }
    return ::testing::AssertionSuccess();
}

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
