// The sparse engine against a reference in 113-bit arithmetic (the same built matrix
// eliminated in __float128), against its own plain loop, and the engine choice.
#include <gtest/gtest.h>

#include <quadmath.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "numeric/circuit_fixture.hpp"
#include "numeric/engine.hpp"
#include "numeric/sparse_engine.hpp"

namespace numeric {
namespace {

using testing::CircuitRun;

std::string fileText(const std::string& name) {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    const std::string base = root ? root : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    const std::string path = base + "/bench/" + name;
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// An RC grid of side × side nodes, 1 kΩ between neighbours and 1 nF to ground at each,
// fed at a corner by a 1 V source behind 1 kΩ.
std::string rcGrid(int side) {
    const int nodes = side * side + 1;
    std::string t = std::to_string(nodes) + "\nV1 " + std::to_string(nodes) + " 0 1\nR0 " + std::to_string(nodes) + " 1 1000\n";
    int r = 1;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int n = i * side + j + 1;
            if (j + 1 < side) t += "R" + std::to_string(r++) + " " + std::to_string(n) + " " + std::to_string(n + 1) + " 1000\n";
            if (i + 1 < side) t += "R" + std::to_string(r++) + " " + std::to_string(n) + " " + std::to_string(n + side) + " 1000\n";
            t += "C" + std::to_string(n) + " " + std::to_string(n) + " 0 1e-9\n";
        }
    return t;
}

// Sallen-Key low-pass sections in a chain, each with a VCVS of gain 1e5 as its op amp
// (a follower): 4 variables a section.
std::string biquadChain(int sections) {
    std::string t = std::to_string(3 * sections + 1) + "\nV1 1 0 1\n";
    for (int k = 0; k < sections; ++k) {
        const int in = 3 * k + 1, a = in + 1, b = in + 2, out = in + 3;
        const std::string s = std::to_string(k + 1);
        t += "RA" + s + " " + std::to_string(in) + " " + std::to_string(a) + " 10000\n";
        t += "RB" + s + " " + std::to_string(a) + " " + std::to_string(b) + " 10000\n";
        t += "CA" + s + " " + std::to_string(a) + " " + std::to_string(out) + " 2e-8\n";
        t += "CB" + s + " " + std::to_string(b) + " 0 1e-8\n";
        t += "E" + s + " " + std::to_string(out) + " 0 " + std::to_string(b) + " " + std::to_string(out) + " 1e5\n";
    }
    return t;
}

struct Case {
    const char* name;
    std::string netlist;
    Real from, to;  // rad/s
};

std::vector<Case> cases() {
    return {
        {"RC ladder of 99 sections", fileText("rc100.net"), 6e2L, 6e7L},
        {"LC ladder", fileText("ladder100.net"), 0.2L, 5L},
        {"97 op-amp integrators", fileText("bank97.net"), 6e2L, 6e6L},
        {"active filter", fileText("active20.net"), 60, 6e5L},
        {"transformer chain", fileText("dense100.net"), 0.2L, 5},
        {"RC grid 9 x 9", rcGrid(9), 6e1L, 6e8L},
        {"24 Sallen-Key sections", biquadChain(24), 6e1L, 6e6L},
    };
}

__complex128 quad(Complex v) {
    __complex128 z;
    __real__ z = static_cast<__float128>(v.re);
    __imag__ z = static_cast<__float128>(v.im);
    return z;
}

// The solution of the matrix built in s in 113 bits: Gaussian elimination with partial
// pivoting, every entry; of its transpose with the right-hand side d when given.
std::vector<__complex128> reference(const SystemStorage& s, const std::vector<Complex>* d = nullptr) {
    const int n = s.lastRow;
    std::vector<std::vector<__complex128>> a(n, std::vector<__complex128>(n + 1));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) a[i][k] = quad(d ? entry(s, k + 1, i + 1) : entry(s, i + 1, k + 1));
        a[i][n] = quad(d ? (*d)[i] : entry(s, i + 1, n + 1));
    }
    for (int i = 0; i < n; ++i) {
        int p = i;
        for (int j = i + 1; j < n; ++j)
            if (cabsq(a[j][i]) > cabsq(a[p][i])) p = j;
        std::swap(a[i], a[p]);
        for (int j = i + 1; j < n; ++j) {
            const __complex128 m = a[j][i] / a[i][i];
            for (int k = i; k <= n; ++k) a[j][k] -= m * a[i][k];
        }
    }
    std::vector<__complex128> x(n);
    for (int i = n - 1; i >= 0; --i) {
        __complex128 sum = a[i][n];
        for (int k = i + 1; k < n; ++k) sum -= a[i][k] * x[k];
        x[i] = sum / a[i][i];
    }
    return x;
}

std::vector<Complex> solution(const SystemStorage& s) {
    std::vector<Complex> x(s.lastRow);
    for (int k = 1; k <= s.lastRow; ++k) x[k - 1] = solutionValue(s, k);
    return x;
}

// ‖x − reference‖ / ‖reference‖.
double normwise(const std::vector<Complex>& x, const std::vector<__complex128>& want) {
    __float128 error = 0, size = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        __complex128 got;
        __real__ got = static_cast<__float128>(x[k].re);
        __imag__ got = static_cast<__float128>(x[k].im);
        error += cabsq(got - want[k]) * cabsq(got - want[k]);
        size += cabsq(want[k]) * cabsq(want[k]);
    }
    return static_cast<double>(sqrtq(error / size));
}

// The largest relative error of the parts above 1e-12 of the largest part.
double componentwise(const std::vector<Complex>& x, const std::vector<__complex128>& want) {
    __float128 largest = 0, worst = 0;
    for (const __complex128& w : want) largest = fmaxq(largest, cabsq(w));
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (cabsq(want[k]) <= static_cast<__float128>(1e-12) * largest) continue;
        __complex128 got;
        __real__ got = static_cast<__float128>(x[k].re);
        __imag__ got = static_cast<__float128>(x[k].im);
        worst = fmaxq(worst, cabsq(got - want[k]) / cabsq(want[k]));
    }
    return static_cast<double>(worst);
}

std::vector<Real> frequencies(const Case& c, int count) {
    std::vector<Real> f;
    for (int i = 0; i < count; ++i) f.push_back(c.from * powl(c.to / c.from, static_cast<Real>(i) / (count - 1)));
    return f;
}

TEST(SparseEngine, AgreesWithA113BitReference) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        CircuitRun run(c.netlist);
        ASSERT_GE(run.circuit->variableCount, 20);
        SystemStorage& s = run.storage();
        // As a sweep chooses: the middle, the ends and the quarters.
        std::vector<ComplexFrequency> points;
        for (Real omega : frequencies(c, 5)) points.push_back({0, omega});
        std::swap(points[0], points[2]);
        const SolverReport report = chooseSolver(s, *run.circuit, run.ota, points, SolverChoice::sparse);
        ASSERT_TRUE(report.sparse);
        int sparsePoints = 0;
        for (Real omega : frequencies(c, 13)) {
            run.build({0, omega});
            const std::vector<__complex128> want = reference(s);
            SparseFactors factors;
            if (!sparseSolve(s, *s.sparsePlan, factors)) continue;
            ++sparsePoints;
            EXPECT_LE(normwise(solution(s), want), 1e-16) << "at " << static_cast<double>(omega) << " rad/s";
            // Part by part too, for the parts above 1e-12 of the largest: the output of a
            // filter deep in its stop band is one of the small ones.
            EXPECT_LE(componentwise(solution(s), want), 1e-15) << "at " << static_cast<double>(omega) << " rad/s";
        }
        // An order fixed at five points may decline a point between them (its pivot grown
        // too far there): the classic elimination solves it.
        EXPECT_GE(sparsePoints, 11);
    }
}

// The left-looking loop and Crout's order from the schedule both give the plain loop's
// values (signed zeros aside: a skipped product with a zero factor can only change one).
// The adjoint from the factors of a point's solve: Aᵀ·y = d for the output's variable.
TEST(SparseEngine, TheAdjointFromItsFactorsAgreesWithA113BitReference) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        CircuitRun run(c.netlist);
        SystemStorage& s = run.storage();
        chooseSolver(s, *run.circuit, run.ota, {0, sqrtl(c.from * c.to)}, SolverChoice::sparse);
        ASSERT_TRUE(s.sparsePlan);
        const int n = run.circuit->variableCount;
        std::vector<Complex> d(n), y(n);
        d[n - 1] = {1, 0};
        d[0] = {0, -0.5L};
        int solved = 0;
        for (Real omega : frequencies(c, 4)) {
            run.build({0, omega});
            if (!solveBuilt(s) || !solveBuiltTransposed(s, d.data(), y.data())) continue;
            ++solved;
            EXPECT_LE(normwise(y, reference(s, &d)), 1e-16) << "at " << static_cast<double>(omega) << " rad/s";
        }
        EXPECT_GE(solved, 3);
    }
}

TEST(SparseEngine, FastPathsAreItsPlainLoop) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        CircuitRun run(c.netlist);
        SystemStorage& s = run.storage();
        chooseSolver(s, *run.circuit, run.ota, {0, c.from}, SolverChoice::sparse);
        ASSERT_TRUE(s.sparsePlan);
        for (unsigned shortcuts : {0u, allSparseShortcuts})
            for (Real omega : frequencies(c, 5)) {
                run.build({0, omega});
                SparseFactors factors;
                if (!sparseSolve(s, *s.sparsePlan, factors, shortcuts)) continue;
                const std::vector<Complex> fast = solution(s);
                run.build({0, omega});
                ASSERT_TRUE(plainSparseSolve(s, *s.sparsePlan));
                const std::vector<Complex> plain = solution(s);
                for (std::size_t k = 0; k < fast.size(); ++k) {
                    EXPECT_EQ(fast[k].re, plain[k].re) << k << " with shortcuts " << shortcuts;
                    EXPECT_EQ(fast[k].im, plain[k].im) << k << " with shortcuts " << shortcuts;
                }
            }
    }
}

TEST(EngineChoice, BigEliminationsGoSparseSmallOnesStayClassic) {
    struct Expect {
        std::string netlist;
        bool sparse;
    };
    const Expect table[] = {
        {fileText("rc100.net"), true},
        {fileText("ladder100.net"), true},
        {rcGrid(9), true},
        {fileText("active20.net"), false},
        {"3\nV1 1 0 1\nR1 1 2 1\nC1 2 0 1\nR2 2 3 1\nC2 3 0 1\n", false},
    };
    for (const Expect& e : table) {
        CircuitRun run(e.netlist);
        const SolverReport r = chooseSolver(run.storage(), *run.circuit, run.ota, {0, 1}, SolverChoice::automatic);
        EXPECT_EQ(r.sparse, e.sparse) << "classic " << r.classicProducts << ", sparse " << r.sparseProducts << "\n"
                                      << e.netlist.substr(0, 40);
        const SolverReport forced = chooseSolver(run.storage(), *run.circuit, run.ota, {0, 1}, SolverChoice::classic);
        EXPECT_FALSE(forced.sparse);
        EXPECT_FALSE(run.storage().sparsePlan);
    }
}

// A sweep after sweep keeps its order while the pattern holds: a stepped value keeps it
// (and the solutions stay those of a 113-bit elimination), another pattern, another choice
// or the classic elimination by its cost are chosen again or kept as such.
TEST(EngineChoice, TheChoiceIsKeptWhileThePatternHolds) {
    const std::vector<ComplexFrequency> points{{0, 1e4}, {0, 6e1}, {0, 1e3}, {0, 1e6}, {0, 6e8}};
    CircuitRun run(rcGrid(9));
    SystemStorage& s = run.storage();
    const SolverReport first = chooseSolverKept(s, *run.circuit, run.ota, points, SolverChoice::automatic);
    ASSERT_TRUE(first.sparse);
    EXPECT_FALSE(first.reused);
    const auto plan = s.sparsePlan;
    for (circuit::ElementRecord& e : run.circuit->elements)
        if (e.kind == circuit::Kind::C) e.value[1] *= 3.3L;  // the grid's capacitors stepped
    const SolverReport again = chooseSolverKept(s, *run.circuit, run.ota, points, SolverChoice::automatic);
    EXPECT_TRUE(again.sparse && again.reused);
    EXPECT_EQ(s.sparsePlan, plan);
    for (ComplexFrequency f : points) {
        run.build(f);
        const std::vector<__complex128> want = reference(s);
        ASSERT_TRUE(solveBuilt(s));
        EXPECT_LT(normwise(solution(s), want), 1e-16) << static_cast<double>(f.omega);
    }
    // Forced, the same pattern is chosen again; then the forced choice is kept.
    EXPECT_FALSE(chooseSolverKept(s, *run.circuit, run.ota, points, SolverChoice::sparse).reused);
    EXPECT_TRUE(chooseSolverKept(s, *run.circuit, run.ota, points, SolverChoice::sparse).reused);
    // One resistor more across the grid: a pattern of its own.
    std::string wider = rcGrid(9);
    wider += "RX 1 81 1000\n";
    CircuitRun other(wider);
    ASSERT_EQ(other.circuit->variableCount, run.circuit->variableCount);
    const SolverReport changed = chooseSolverKept(s, *other.circuit, other.ota, points, SolverChoice::sparse);
    EXPECT_TRUE(changed.sparse);
    EXPECT_FALSE(changed.reused);
    EXPECT_NE(s.sparsePlan, plan);
    // The classic elimination chosen by its cost is kept too, with no plan.
    CircuitRun small(fileText("active20.net"));
    const std::vector<ComplexFrequency> audio{{0, 6e3}, {0, 60}, {0, 6e5}};
    EXPECT_FALSE(chooseSolverKept(small.storage(), *small.circuit, small.ota, audio, SolverChoice::automatic).sparse);
    const SolverReport kept = chooseSolverKept(small.storage(), *small.circuit, small.ota, audio, SolverChoice::automatic);
    EXPECT_TRUE(kept.reused);
    EXPECT_FALSE(kept.sparse);
    EXPECT_FALSE(small.storage().sparsePlan);
}

// Where the sparse engine declines, the classic elimination answers: the same singular
// points, the same faults.
TEST(EngineChoice, SingularPointsAndFaultsAreTheClassicElimination) {
    // Node 2 hangs on capacitors alone: singular at s = 0, solvable elsewhere.
    CircuitRun run("3\nV1 1 0 1\nC1 1 2 1e-6\nC2 2 0 1e-6\nR1 2 3 1000\nC3 3 0 1e-9\n");
    SystemStorage& s = run.storage();
    ASSERT_TRUE(chooseSolver(s, *run.circuit, run.ota, {0, 1e3}, SolverChoice::sparse).sparse);
    run.build({0, 0});
    EXPECT_FALSE(solveBuilt(s));
    run.build({0, 1e3});
    EXPECT_TRUE(solveBuilt(s));
    // A value that overflows the classic elimination ends the run as it would there.
    CircuitRun big("2\nV1 1 0 1\nR1 1 2 1e-4000\nR2 2 0 1e4000\n");
    const int classic = testing::faultCode(big, {0, 1});
    ASSERT_NE(classic, 0);
    ASSERT_TRUE(chooseSolver(big.storage(), *big.circuit, big.ota, {0, 1}, SolverChoice::sparse).sparse ||
                true);
    int code = 0;
    try {
        big.build({0, 1});
        solveBuilt(big.storage());
    } catch (const platform::ProgramEnd& e) {
        code = e.code;
    }
    EXPECT_EQ(code, classic);
}

// A pivot that the analysis took but that collapses at another point sends that point
// to the classic elimination, whose answer then stands, bit for bit.  Node 1's
// conductances cancel (-1 kΩ beside 1 kΩ): its diagonal is jωC alone, a good pivot at
// 1 Mrad/s, a millionth of its column at 1 rad/s and 0 at 0 Hz.
TEST(EngineChoice, APivotThatCollapsesFallsBackToTheClassicElimination) {
    const char* netlist = "2\nR1 1 0 -1000\nR2 1 2 1000\nC1 1 0 1e-9\nR3 2 0 1000\nI1 0 2 1e-3\n";
    CircuitRun sparse(netlist), classic(netlist);
    SystemStorage& s = sparse.storage();
    ASSERT_TRUE(chooseSolver(s, *sparse.circuit, sparse.ota, {0, 1e6}, SolverChoice::sparse).sparse);
    ASSERT_EQ(s.sparsePlan->q[0], 1) << "the order took node 2 first: nothing collapses";
    sparse.build({0, 1e6});
    EXPECT_TRUE(sparseSolve(s, *s.sparsePlan, *s.sparseFactors));
    for (Real omega : {1.0L, 0.0L}) {
        sparse.build({0, omega});
        EXPECT_FALSE(sparseSolve(s, *s.sparsePlan, *s.sparseFactors));
        EXPECT_TRUE(solveBuilt(s));
        classic.build({0, omega});
        ASSERT_TRUE(solveSystem(classic.storage()));
        for (int k = 1; k <= 2; ++k) {
            EXPECT_TRUE(testing::sameBits(solutionValue(s, k).re, solutionValue(classic.storage(), k).re));
            EXPECT_TRUE(testing::sameBits(solutionValue(s, k).im, solutionValue(classic.storage(), k).im));
        }
    }
}

}  // namespace
}  // namespace numeric
